#include "platform/tesseract/read_symbols.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

#include "platform/platform_error.h"

namespace tapwright::ocr {
namespace {

// Two characters further apart than this share of the line's height have a
// space between them.
constexpr double kWordGap = 0.4;
// Between the digit groups of a phone number or a figure ("+33 4 72 10"),
// the space is narrower: two digits stand in different groups when they are
// at least this share of the line's height apart and at least kGroupGapPerGap
// times as far apart as the digits of the line usually are.
constexpr double kGroupGap = 0.25;
constexpr double kGroupGapPerGap = 2;
// The usual gap between digits is known from this many pairs.
constexpr std::size_t kDigitPairsToJudge = 3;
constexpr std::size_t kPiecesOfARun = 3;

bool isDigit(const std::string& text) {
  return text.size() == 1 && std::isdigit(static_cast<unsigned char>(text[0]));
}

// The gaps beyond which two digits of one engine word stand in different
// groups. A 1 has its own: in some fonts it is narrow and stands as close to
// its neighbours as other digits, in others it is centred in a digit's width
// and stands as far from them within a group ("12" of Noto Sans) as other
// digits across a space. The 1 of the line closest to a neighbour shows how
// far a 1 stands within a group, and a space widens that as it widens the
// usual gap.
struct GroupGaps {
  double digits = 0, ones = 0;
};

std::optional<GroupGaps> groupGaps(const std::vector<ReadSymbol>& symbols, std::int64_t lineHeight) {
  std::vector<std::int64_t> gaps;
  std::optional<std::int64_t> closestOne;
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    const std::string &a = symbols[i - 1].text, &b = symbols[i].text;
    if (symbols[i].startsWord || !isDigit(a) || !isDigit(b)) continue;
    const std::int64_t gap = symbols[i].left - symbols[i - 1].right;
    if (a == "1" || b == "1") {
      closestOne = std::min(closestOne.value_or(gap), gap);
    } else {
      gaps.push_back(gap);
    }
  }
  if (gaps.size() < kDigitPairsToJudge) return std::nullopt;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  const auto usual = static_cast<double>(std::max<std::int64_t>(1, gaps[gaps.size() / 2]));
  const double least = kGroupGap * static_cast<double>(lineHeight);
  GroupGaps limits;
  limits.digits = std::max(kGroupGapPerGap * usual, least);
  // Without a 1 beside another digit in one engine word, nothing tells.
  limits.ones = closestOne ? std::max(static_cast<double>(*closestOne) + limits.digits - usual, least)
                           : std::numeric_limits<double>::infinity();
  return limits;
}

}  // namespace

namespace {

// The characters of the engine's last recognition, in reading order.
std::vector<ReadSymbol> symbolsRead(Engine& engine) {
  const TesseractFunctions& library = engine.library;
  std::vector<ReadSymbol> symbols;
  TessResultIterator* it = library.getIterator(engine.api);
  if (!it) return symbols;
  float wordConfidence = 0;
  do {
    const TessPageIterator* page = library.pageIterator(it);
    const bool startsWord = library.isAtBeginningOf(page, tesseract::RIL_WORD);
    if (startsWord) wordConfidence = library.confidence(it, tesseract::RIL_WORD);
    char* utf8 = library.text(it, tesseract::RIL_SYMBOL);
    if (!utf8) continue;
    ReadSymbol symbol;
    symbol.text = utf8;
    symbol.confidence = library.confidence(it, tesseract::RIL_SYMBOL);
    symbol.wordConfidence = wordConfidence;
    symbol.startsWord = startsWord || symbols.empty();
    library.deleteText(utf8);
    int left = 0, top = 0, right = 0, bottom = 0;
    library.boundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
    symbol.left = left;
    symbol.right = right;
    symbols.push_back(std::move(symbol));
  } while (library.next(it, tesseract::RIL_SYMBOL));
  library.deleteIterator(it);
  return symbols;
}

}  // namespace

std::vector<ReadSymbol> readSymbols(Engine& engine, const LineImage& line) {
  runTesseractOnThisThreadOnly();
  const TesseractFunctions& library = engine.library;
  library.setImage(engine.api, line.pixels.data(), static_cast<int>(line.width),
                   static_cast<int>(line.height), 1, static_cast<int>(line.width));
  if (library.recognize(engine.api, nullptr) != 0) {
    library.clear(engine.api);
    throw PlatformError("Tesseract could not recognise the image.");
  }
  std::vector<ReadSymbol> symbols = symbolsRead(engine);
  library.clear(engine.api);
  return symbols;
}

std::vector<ReadWord> wordsOf(const std::vector<ReadSymbol>& symbols, std::int64_t lineHeight) {
  const std::optional<GroupGaps> groupGap = groupGaps(symbols, lineHeight);
  std::vector<ReadWord> words;
  // The engine word being read: where its pieces start among `words`, and
  // each piece's sum of character confidences and count.
  std::size_t firstPiece = 0;
  std::vector<std::pair<float, int>> pieceSymbols;
  auto finishEngineWord = [&] {
    if (pieceSymbols.size() < kPiecesOfARun) return;
    for (std::size_t i = 0; i < pieceSymbols.size(); ++i)
      words[firstPiece + i].confidence = pieceSymbols[i].first / static_cast<float>(pieceSymbols[i].second);
  };
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const ReadSymbol& symbol = symbols[i];
    bool gap = false;
    if (!words.empty()) {
      const auto apart = static_cast<double>(symbol.left - words.back().right);
      gap = apart > kWordGap * static_cast<double>(lineHeight) ||
            (groupGap && i > 0 && isDigit(symbols[i - 1].text) && isDigit(symbol.text) &&
             apart >= (symbols[i - 1].text == "1" || symbol.text == "1" ? groupGap->ones : groupGap->digits));
    }
    if (words.empty() || symbol.startsWord) {
      finishEngineWord();
      firstPiece = words.size();
      pieceSymbols.clear();
    }
    if (words.empty() || symbol.startsWord || gap) {
      words.push_back(ReadWord{symbol.text, symbol.wordConfidence, symbol.left, symbol.right});
      pieceSymbols.emplace_back(symbol.confidence, 1);
    } else {
      ReadWord& word = words.back();
      word.text += symbol.text;
      word.right = std::max(word.right, symbol.right);
      pieceSymbols.back().first += symbol.confidence;
      ++pieceSymbols.back().second;
    }
  }
  finishEngineWord();
  return words;
}

}  // namespace tapwright::ocr
