#include "platform/tesseract/junk_filter.h"

#include <utf8proc.h>

#include <algorithm>

namespace tapwright::ocr {
namespace {

// A word of at most this many characters, read with less confidence than
// this, is what the engine makes of a shape: "all" of signal bars, "O" of a
// ring, "Q" of a magnifier. Words of text, even short ones, come out far
// more certain on a clean screen.
constexpr std::size_t kShortWord = 3;
constexpr float kShapeConfidence = 70;

// Whether any character of the text is a letter or a digit of any script (a
// dash, a bullet or a copyright sign is neither).
bool hasLetterOrDigit(const std::string& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &c);
    if (length <= 0) return false;
    switch (utf8proc_category(c)) {
      case UTF8PROC_CATEGORY_LU:
      case UTF8PROC_CATEGORY_LL:
      case UTF8PROC_CATEGORY_LT:
      case UTF8PROC_CATEGORY_LM:
      case UTF8PROC_CATEGORY_LO:
      case UTF8PROC_CATEGORY_ND:
      case UTF8PROC_CATEGORY_NL:
      case UTF8PROC_CATEGORY_NO:
        return true;
      default:
        break;
    }
    bytes += length;
    remaining -= length;
  }
  return false;
}

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool looksLikeAShape(const ReadWord& word) {
  return characters(word.text) <= kShortWord && word.confidence < kShapeConfidence;
}

}  // namespace

bool isMark(const ReadWord& word) { return !hasLetterOrDigit(word.text) && word.text != "&"; }

std::vector<ReadWord> keepText(std::vector<ReadWord> words) {
  std::erase_if(words, isMark);
  std::size_t first = 0, last = words.size();
  while (first < last && looksLikeAShape(words[first])) ++first;
  while (last > first && looksLikeAShape(words[last - 1])) --last;
  return std::vector<ReadWord>(words.begin() + static_cast<std::ptrdiff_t>(first),
                               words.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace tapwright::ocr
