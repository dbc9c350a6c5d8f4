#include "platform/tesseract/junk_filter.h"

#include <algorithm>
#include <cctype>

namespace tapwright::ocr {
namespace {

// A word of at most this many characters, read with less confidence than
// this, is what the engine makes of a shape: "all" of signal bars, "O" of a
// ring, "Q" of a magnifier. Words of text, even short ones, come out far
// more certain on a clean screen.
constexpr std::size_t kShortWord = 3;
constexpr float kShapeConfidence = 70;

bool hasLetterOrDigit(const std::string& text) {
  // Any byte above ASCII belongs to a letter of another script or an accented
  // one: kept as a letter.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80); });
}

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool looksLikeAShape(const ReadWord& word) {
  return characters(word.text) <= kShortWord && word.confidence < kShapeConfidence;
}

}  // namespace

std::vector<ReadWord> keepText(std::vector<ReadWord> words) {
  std::erase_if(words, [](const ReadWord& w) { return !hasLetterOrDigit(w.text) && w.text != "&"; });
  std::size_t first = 0, last = words.size();
  while (first < last && looksLikeAShape(words[first])) ++first;
  while (last > first && looksLikeAShape(words[last - 1])) --last;
  return std::vector<ReadWord>(words.begin() + static_cast<std::ptrdiff_t>(first),
                               words.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace tapwright::ocr
