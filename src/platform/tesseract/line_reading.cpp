#include "platform/tesseract/line_reading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/tesseract/junk_filter.h"
#include "platform/tesseract/read_symbols.h"
#include "platform/tesseract/symbol_shapes.h"

namespace tapwright::ocr {
namespace {

// A word read with less confidence than this whose ink is a symbol (signal
// bars, an icon's square) is the symbol; the engine reads a word of text on a
// clean screen more surely, and the shape test alone decides nothing.
constexpr float kDoubtfulWord = 90;
constexpr float kUnsureWord = 70;

// The words of a line image that are text (see keepText), from one
// recognition, and the columns of the shapes read among them: marks, words
// whose ink is a symbol, and lone letters standing on an app icon (its
// ring read "O").
struct LineText {
  std::vector<ReadWord> words;
  std::vector<std::pair<std::int64_t, std::int64_t>> shapes;
  bool trimmed = false;  // whether keepText dropped words with letters
  // The columns of the words keepText dropped before the first word kept
  // and after the last; empty where it dropped none there, or kept none.
  std::pair<std::int64_t, std::int64_t> trimmedBefore{}, trimmedAfter{};
};

LineText textOfLine(Engine& engine, const LineImage& line, bool dropSymbols, const IconTest& onIcon) {
  // A stretch the engine took for two lines is one stretch of text all the
  // same: its words are joined by single spaces.
  std::vector<ReadWord> read = wordsOf(readSymbols(engine, line), line.textHeight);
  LineText text;
  // A lone letter at an end of the line that stands on an app icon's tile,
  // beside a label that does not, is the icon's symbol ("O Wallet"). A row
  // of keys, each letter on its own tile, keeps its ends.
  std::set<std::int64_t> iconSymbols;
  if (dropSymbols && onIcon && read.size() >= 2) {
    auto pageColumns = [&](const ReadWord& w) {
      return std::pair{
          line.left + static_cast<std::int64_t>(std::floor(static_cast<double>(w.left) / line.scale)),
          line.left + static_cast<std::int64_t>(std::ceil(static_cast<double>(w.right) / line.scale))};
    };
    auto onTile = [&](const ReadWord& w) {
      const auto [left, right] = pageColumns(w);
      return onIcon(left, right);
    };
    // The label: a word of a few letters, off any tile (a row of keys has
    // lone letters beside each other).
    auto isLabel = [&](const ReadWord& w) { return w.text.size() >= 3 && !isMark(w) && !onTile(w); };
    if (isLoneLetter(read.front().text) && isLabel(read[1]) && onTile(read.front()))
      iconSymbols.insert(read.front().left);
    if (isLoneLetter(read.back().text) && isLabel(read[read.size() - 2]) && onTile(read.back()))
      iconSymbols.insert(read.back().left);
  }
  std::erase_if(read, [&](const ReadWord& w) {
    const bool shape =
        isMark(w) ||
        (dropSymbols && w.confidence < kDoubtfulWord && isSymbolNotText(line, w.left, w.right)) ||
        iconSymbols.count(w.left) != 0;
    if (shape) text.shapes.emplace_back(w.left, w.right);
    return shape;
  });
  const std::vector<ReadWord> letterWords = read;
  text.words = keepText(std::move(read));
  text.trimmed = text.words.size() < letterWords.size();
  if (text.trimmed && !text.words.empty()) {
    // The words kept are one run of those read.
    const auto first = std::find(letterWords.begin(), letterWords.end(), text.words.front());
    const auto last = first + static_cast<std::ptrdiff_t>(text.words.size());
    if (first != letterWords.begin()) text.trimmedBefore = {letterWords.front().left, (first - 1)->right};
    if (last != letterWords.end()) text.trimmedAfter = {last->left, letterWords.back().right};
  }
  return text;
}

// How much text a reading holds: the length of each word (in UTF-8 bytes,
// which is all a comparison of two readings of one line needs) weighted by
// its confidence.
double weight(const std::vector<ReadWord>& words) {
  double total = 0;
  for (const ReadWord& word : words) total += word.confidence * static_cast<double>(word.text.size());
  return total;
}

}  // namespace

std::optional<LineReading> readLine(Engine& engine, const LineImage& line, bool dropSymbols, bool* onlyShapes,
                                    const IconTest& onIcon) {
  LineText text = textOfLine(engine, line, dropSymbols, onIcon);
  if (onlyShapes) *onlyShapes = text.words.empty() && !text.trimmed && !text.shapes.empty();
  auto unsure = [](const LineText& t) {
    return std::any_of(t.words.begin(), t.words.end(),
                       [](const ReadWord& w) { return w.confidence < kUnsureWord; });
  };
  if (dropSymbols && (text.trimmed || unsure(text)) && !text.shapes.empty()) {
    LineImage blank = line;
    for (const auto& [from, to] : text.shapes)
      for (std::int64_t y = 0; y < blank.height; ++y)
        std::fill_n(
            blank.pixels.begin() + y * blank.width + std::clamp<std::int64_t>(from, 0, blank.width),
            std::clamp<std::int64_t>(to, from, blank.width) - std::clamp<std::int64_t>(from, 0, blank.width),
            std::uint8_t{255});
    LineText again = textOfLine(engine, blank, dropSymbols, onIcon);
    // Read without the shapes beside them, words are read as they are, not
    // as the shapes made them ("+1" read "41" beside an icon at 99%): a
    // reading of as much text, all of it sure, is taken even where the engine
    // was surer of the other.
    auto letters = [](const LineText& t) {
      std::size_t n = 0;
      for (const ReadWord& w : t.words) n += w.text.size();
      return n;
    };
    const bool asMuchSurely = !unsure(again) && letters(again) >= letters(text);
    if ((weight(again.words) > weight(text.words) && (text.trimmed || !unsure(again))) || asMuchSurely)
      text = std::move(again);
  }
  // Words read surely beside a shape can come out unsure beside other words
  // ("7 h 40" at 66% before "min", at 96% alone): what was trimmed from an end
  // of the line beside words kept is read again alone, and kept when every
  // word of it is text read surely.
  if (dropSymbols && !text.words.empty()) {
    const std::int64_t margin = std::max<std::int64_t>(2, line.textHeight / 4);
    auto readAlone = [&](std::pair<std::int64_t, std::int64_t> columns) {
      std::vector<ReadWord> words;
      if (columns.second <= columns.first) return words;
      const std::int64_t from = std::max<std::int64_t>(0, columns.first - margin);
      const std::int64_t to = std::min(line.width, columns.second + margin);
      LineImage part = line;
      part.width = to - from;
      part.pixels.clear();
      for (std::int64_t y = 0; y < line.height; ++y)
        part.pixels.insert(part.pixels.end(), line.pixels.begin() + y * line.width + from,
                           line.pixels.begin() + y * line.width + to);
      LineText alone = textOfLine(engine, part, dropSymbols, {});
      if (alone.trimmed || !alone.shapes.empty() || unsure(alone)) return words;
      for (ReadWord& w : alone.words)
        words.push_back(ReadWord{w.text, w.confidence, w.left + from, w.right + from});
      return words;
    };
    std::vector<ReadWord> before = readAlone(text.trimmedBefore), after = readAlone(text.trimmedAfter);
    text.words.insert(text.words.begin(), before.begin(), before.end());
    text.words.insert(text.words.end(), after.begin(), after.end());
  }
  const std::vector<ReadWord>& words = text.words;
  if (words.empty()) return std::nullopt;
  LineReading reading;
  float sum = 0;
  std::int64_t left = words.front().left, right = words.front().right;
  for (const ReadWord& word : words) {
    if (!reading.text.empty()) reading.text += ' ';
    reading.text += word.text;
    sum += word.confidence;
    left = std::min(left, word.left);
    right = std::max(right, word.right);
  }
  reading.confidence = std::clamp(sum / static_cast<float>(words.size()) / 100.0f, 0.0f, 1.0f);
  reading.left = line.left + static_cast<std::int64_t>(std::floor(static_cast<double>(left) / line.scale));
  reading.right = line.left + static_cast<std::int64_t>(std::ceil(static_cast<double>(right) / line.scale));
  return reading;
}

bool isLoneLetter(const std::string& text) {
  return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

bool hasLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); });
}

// A badge's count, read with digits alone allowed; nullopt when none is read.
std::optional<LineReading> readCount(Engine& engine, const LineImage& line) {
  const TesseractFunctions& library = engine.library;
  library.setVariable(engine.api, "tessedit_char_whitelist", "0123456789");
  library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_WORD);
  auto restore = [&] {
    library.setVariable(engine.api, "tessedit_char_whitelist", "");
    library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_LINE);
  };
  std::optional<LineReading> count;
  try {
    count = readLine(engine, line, false);
    // A lone 1 is a bar to the word reader, and read as one character it
    // is found.
    if (!count) {
      library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_CHAR);
      count = readLine(engine, line, false);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return count;
}

}  // namespace tapwright::ocr
