// The characters the engine read in its last recognition, and the words they
// make as the screen shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tesseract/junk_filter.h"
#include "platform/tesseract/line_image.h"
#include "platform/tesseract/tesseract_engine.h"

namespace tapwright::ocr {

struct ReadSymbol {
  std::string text;                  // UTF-8
  float confidence = 0;              // 0 to 100, the engine's for this character
  float wordConfidence = 0;          // the engine's for the word it belongs to
  std::int64_t left = 0, right = 0;  // in the pixels of the line's own image
  bool startsWord = false;           // the first character of an engine word
};

// The characters of the image, read as one line in the engine's current
// mode, in reading order.
std::vector<ReadSymbol> readSymbols(Engine& engine, const LineImage& line);

// The words the characters make, each with the confidence of the engine's
// word it comes from. Where two characters of one engine word stand further
// apart than a word's space, the engine missed it (the keys of a keyboard,
// the groups of a phone number): the word is split there, and where an engine
// word comes apart in three or more pieces, each piece carries the mean
// confidence of its own characters, since the engine's doubt about a run of
// keys it took for one word ("QWERTY") says nothing about each clear letter.
// `lineHeight` is the height of the line's text in the image's pixels.
std::vector<ReadWord> wordsOf(const std::vector<ReadSymbol>& symbols, std::int64_t lineHeight);

}  // namespace tapwright::ocr
