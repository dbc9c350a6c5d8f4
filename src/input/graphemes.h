// User-perceived characters: the extended grapheme clusters of Unicode
// Standard Annex #29, as utf8proc finds them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tapwright {

// The clusters of UTF-8 text, each as its code points in order. A byte sequence
// that is not UTF-8 stands for U+FFFD, one byte at a time, so nothing is lost
// silently and nothing crashes.
std::vector<std::u32string> graphemeClusters(std::string_view utf8);

// UTF-16 code units of code points; a code point outside the Basic Multilingual
// Plane becomes its surrogate pair.
std::u16string toUtf16(std::u32string_view codePoints);

// UTF-8 of code points, for messages that quote a character.
std::string toUtf8(std::u32string_view codePoints);

// The UTF-16 code units of code points in consecutive pieces of at most
// `maxUnits` units each, cut only between code points (a surrogate pair stays
// whole). One piece when everything fits; none for no code points.
std::vector<std::u16string> utf16Pieces(std::u32string_view codePoints, std::size_t maxUnits);

}  // namespace tapwright
