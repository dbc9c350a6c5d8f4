#include "platform/tesseract/line_reading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform_error.h"
#include "platform/tesseract/junk_filter.h"
#include "platform/tesseract/symbol_shapes.h"

namespace tapwright::ocr {
namespace {

// A word read with less confidence than this whose ink is a symbol (signal
// bars, an icon's square) is the symbol; the engine reads a word of text on a
// clean screen more surely, and the shape test alone decides nothing.
constexpr float kDoubtfulWord = 90;
constexpr float kUnsureWord = 70;

// The words the engine read in its last recognition, from its characters,
// each with the confidence of the engine's word it comes from. Where two
// characters of one word stand further apart than kWordGap of the line's
// height, the engine missed a space (the groups of a phone number, the keys
// of a keyboard, the narrow spaces of a figure): the word is split there, as
// the screen shows it, and each piece carries the mean confidence of its own
// characters, since the engine's doubt about a run of keys it took for one
// word ("QWERTY") says nothing about each clear letter.
std::vector<ReadWord> wordsRead(Engine& engine, std::int64_t lineHeight) {
  constexpr double kWordGap = 0.4;
  constexpr std::size_t kPiecesOfARun = 3;
  const TesseractFunctions& library = engine.library;
  std::vector<ReadWord> words;
  TessResultIterator* it = library.getIterator(engine.api);
  if (!it) return words;
  float wordConfidence = 0;
  // The engine word being read: where its pieces start among `words`, and
  // each piece's sum of character confidences and count.
  std::size_t firstPiece = 0;
  std::vector<std::pair<float, int>> pieceSymbols;
  auto finishEngineWord = [&] {
    if (pieceSymbols.size() < kPiecesOfARun) return;
    for (std::size_t i = 0; i < pieceSymbols.size(); ++i)
      words[firstPiece + i].confidence = pieceSymbols[i].first / static_cast<float>(pieceSymbols[i].second);
  };
  do {
    const TessPageIterator* page = library.pageIterator(it);
    const bool engineWord = library.isAtBeginningOf(page, tesseract::RIL_WORD);
    if (engineWord) wordConfidence = library.confidence(it, tesseract::RIL_WORD);
    char* utf8 = library.text(it, tesseract::RIL_SYMBOL);
    if (!utf8) continue;
    std::string symbol = utf8;
    library.deleteText(utf8);
    const float symbolConfidence = library.confidence(it, tesseract::RIL_SYMBOL);
    int left = 0, top = 0, right = 0, bottom = 0;
    library.boundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
    const bool gap = !words.empty() && static_cast<double>(left - words.back().right) >
                                           kWordGap * static_cast<double>(lineHeight);
    if (words.empty() || engineWord) {
      finishEngineWord();
      firstPiece = words.size();
      pieceSymbols.clear();
    }
    if (words.empty() || engineWord || gap) {
      words.push_back(ReadWord{std::move(symbol), wordConfidence, left, right});
      pieceSymbols.emplace_back(symbolConfidence, 1);
    } else {
      ReadWord& word = words.back();
      word.text += symbol;
      word.right = std::max<std::int64_t>(word.right, right);
      pieceSymbols.back().first += symbolConfidence;
      ++pieceSymbols.back().second;
    }
  } while (library.next(it, tesseract::RIL_SYMBOL));
  finishEngineWord();
  library.deleteIterator(it);
  return words;
}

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
  runTesseractOnThisThreadOnly();
  const TesseractFunctions& library = engine.library;
  library.setImage(engine.api, line.pixels.data(), static_cast<int>(line.width),
                   static_cast<int>(line.height), 1, static_cast<int>(line.width));
  if (library.recognize(engine.api, nullptr) != 0) {
    library.clear(engine.api);
    throw PlatformError("Tesseract could not recognise the image.");
  }
  // A stretch the engine took for two lines is one stretch of text all the
  // same: its words are joined by single spaces.
  std::vector<ReadWord> read = wordsRead(engine, line.textHeight);
  library.clear(engine.api);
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
    if (weight(again.words) > weight(text.words) && (text.trimmed || !unsure(again))) text = std::move(again);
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
