// Shortening a request or reply line for the trace: the base64 images that
// requests and replies carry are stored as files, not as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tapwright {

// Strings of more than this many characters that look like base64 are left out.
inline constexpr std::size_t kLongestKeptBase64 = 2048;

// `text` (a JSON line, or any bytes) with every string literal longer than
// kLongestKeptBase64 whose ends look like base64 (letters, digits, "+", "/"
// or "\/", "=") replaced by "<N characters of base64 left out>". Finds the
// strings with memchr, so a line of megabytes costs about one pass of memory.
std::string withoutLongBase64(std::string_view text);

// The placeholder for a left-out string of `length` characters.
std::string leftOutBase64(std::size_t length);

// The number of characters of a text as typing counts them (grapheme clusters).
std::size_t typedCharacters(std::string_view utf8);

}  // namespace tapwright
