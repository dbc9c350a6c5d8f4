// What of a line's reading is text: the engine reads the shapes that stand
// beside the words of a phone screen (signal bars, a chevron, a magnifier,
// an icon's symbol) as short words of little confidence or as marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tapwright::ocr {

struct ReadWord {
  std::string text;                  // UTF-8
  float confidence = 0;              // 0 to 100, the engine's
  std::int64_t left = 0, right = 0;  // in the pixels of the line's own image
  friend bool operator==(const ReadWord&, const ReadWord&) = default;
};

// Whether a word is a mark: no letter or digit of any script ("_", "}",
// "@", a dash), "&" excepted.
bool isMark(const ReadWord& word);

// The words that are text, in order: marks without a letter or digit are
// dropped wherever they stand; at the ends of the line, short words read
// with little confidence are dropped one after another (a shape beside a
// label reads as one of them), but no word is dropped from between two that
// stay.
std::vector<ReadWord> keepText(std::vector<ReadWord> words);

}  // namespace tapwright::ocr
