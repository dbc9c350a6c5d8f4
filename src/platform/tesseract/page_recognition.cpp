#include "platform/tesseract/page_recognition.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/image/bitmap.h"
#include "platform/image/grey_image.h"
#include "platform/platform_error.h"
#include "platform/tesseract/badge_shape.h"
#include "platform/tesseract/icon_tile.h"
#include "platform/tesseract/junk_filter.h"
#include "platform/tesseract/latin_model.h"
#include "platform/tesseract/line_image.h"
#include "platform/tesseract/row_of_glyphs.h"
#include "platform/tesseract/symbol_shapes.h"
#include "platform/tesseract/tesseract_library.h"
#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {
namespace {

// Tesseract parallelises with OpenMP, four threads where it asks for them.
// On two cores that is many times slower than one thread, so the calling
// thread runs every region alone: max-active-levels 0 makes every parallel
// region inactive, the only limit that also binds regions that name their
// own thread count. (OMP_THREAD_LIMIT would too, but the runtime reads it
// once when it loads, before our code runs.)
void runTesseractOnThisThreadOnly() {
  omp_set_dynamic(0);
  omp_set_num_threads(1);
  omp_set_max_active_levels(0);
}

}  // namespace

// One engine of the library, deleted by it.
struct Engine {
  const TesseractFunctions& library;
  TessBaseAPI* api;
  explicit Engine(const TesseractFunctions& functions) : library(functions), api(functions.create()) {}
  ~Engine() {
    if (api) library.destroy(api);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

namespace {

enum class Model { latin, english };

std::unique_ptr<Engine> loadEngine(Model model) {
  const TesseractFunctions* library = tesseract();
  if (!library) return nullptr;
  runTesseractOnThisThreadOnly();
  auto engine = std::make_unique<Engine>(*library);
  if (!engine->api) return nullptr;
  // Tesseract prints notes ("Estimating resolution as ...") through its debug
  // file, standard error by default.
  library->setVariable(engine->api, "debug_file", "/dev/null");
  // The Latin-script model: English alone turns accented letters into
  // others (Müller into Miller, Straßenfest into Strafenfest), and English
  // with French still missed ß, ł, ø, å and the rest. Measured on the
  // rendered phone screens: English with French found 90.0% of the words
  // (89.2% of the pages held out of tuning) and 94.8% (93.5%) of the words it
  // reported were on the page; the Latin-script model 92.9% (90.8%) and 97.9%
  // (96.7%), at 10% more time. Its file is read once for every engine, or
  // again after it was missing (installed since); Latin-script engines are
  // loaded on the request thread alone, before any stretch is read.
  if (model == Model::english) {
    if (library->init(engine->api, nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  } else {
    static std::optional<std::string> latin;
    if (!latin) latin = lineReaderModel(TAPWRIGHT_LATIN_MODEL);
    if (!latin) return nullptr;
    if (library->initFromMemory(engine->api, latin->data(), static_cast<int>(latin->size()), "Latin",
                                tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, 0, 0) != 0)
      return nullptr;
  }
  library->setPageSegMode(engine->api, tesseract::PSM_SINGLE_LINE);
  // A lone upright bar is almost never text on a phone screen, but the engine
  // reads the capital I of sans-serif fonts, and the edges of shapes, as one.
  library->setVariable(engine->api, "tessedit_char_blacklist", "|");
  return engine;
}

// A word read with less confidence than this whose ink is a symbol (signal
// bars, an icon's square) is the symbol; the engine reads a word of text on a
// clean screen more surely, and the shape test alone decides nothing.
constexpr float kDoubtfulWord = 90;

// A stretch read with less confidence than this is not reported: on the
// rendered screens and the drawn pages no stretch read right came out below
// it, and what does is a label misread through a photo ("Phoo:" of Photos).
constexpr float kLeastConfidence = 0.5f;

// A line read with less confidence than this may be two lines.
constexpr float kDoubtfulLine = 0.6f;
// ...unless it is larger than a phone screen: a pattern that a huge image
// holds from edge to edge, not worth a second preparation.
constexpr std::int64_t kLargestBlock = 4'000'000;

// A stretch read: its text, the mean confidence of its words (0 to 1) and
// the page columns its words span.
struct LineReading {
  std::string text;
  float confidence = 0;
  std::int64_t left = 0, right = 0;
};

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
    const bool gap =
        !words.empty() && static_cast<double>(left - words.back().right) > kWordGap * static_cast<double>(lineHeight);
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

// Whether the ink in page columns [left, right) of the stretch stands on an
// app icon's tile; empty where no page is at hand.
using IconTest = std::function<bool(std::int64_t left, std::int64_t right)>;

// The words of a line image that are text (see keepText), from one
// recognition, and the columns of the shapes read among them: marks, words
// whose ink is a symbol, and lone letters standing on an app icon (its
// ring read "O").
struct LineText {
  std::vector<ReadWord> words;
  std::vector<std::pair<std::int64_t, std::int64_t>> shapes;
  bool trimmed = false;  // whether keepText dropped words with letters
};

bool isLoneLetter(const std::string& text) {
  return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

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
      return std::pair{line.left + static_cast<std::int64_t>(std::floor(static_cast<double>(w.left) / line.scale)),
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
    const bool shape = isMark(w) ||
                       (dropSymbols && w.confidence < kDoubtfulWord && isSymbolNotText(line, w.left, w.right)) ||
                       iconSymbols.count(w.left) != 0;
    if (shape) text.shapes.emplace_back(w.left, w.right);
    return shape;
  });
  const std::size_t letterWords = read.size();
  text.words = keepText(std::move(read));
  text.trimmed = text.words.size() < letterWords;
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

// Reads one prepared stretch as one line of text; nullopt when the engine
// finds no text in it.
// `symbols` says whether words whose ink is a symbol are dropped; a badge's
// reading keeps them, its disc being the symbol around the count.
//
// A shape read beside a label (an avatar, an icon) costs the words next to
// it the engine's confidence ("The" of "The ferry leaves" at 52%), and the
// trimming at the ends of the line then takes them too: where that happened,
// the line is read again with the shapes' columns blank, and the reading that
// holds more text, surely read, is kept.
// `onlyShapes`, when given, says whether the engine read nothing but shapes
// (a chevron, an icon's symbol): nothing another model would read as text.
std::optional<LineReading> readLine(Engine& engine, const LineImage& line, bool dropSymbols = true,
                                    bool* onlyShapes = nullptr, const IconTest& onIcon = {}) {
  LineText text = textOfLine(engine, line, dropSymbols, onIcon);
  if (onlyShapes) *onlyShapes = text.words.empty() && !text.trimmed && !text.shapes.empty();
  if (dropSymbols && text.trimmed && !text.shapes.empty()) {
    LineImage blank = line;
    for (const auto& [from, to] : text.shapes)
      for (std::int64_t y = 0; y < blank.height; ++y)
        std::fill_n(blank.pixels.begin() + y * blank.width + std::clamp<std::int64_t>(from, 0, blank.width),
                    std::clamp<std::int64_t>(to, from, blank.width) - std::clamp<std::int64_t>(from, 0, blank.width),
                    std::uint8_t{255});
    LineText again = textOfLine(engine, blank, dropSymbols, onIcon);
    if (weight(again.words) > weight(text.words)) text = std::move(again);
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

bool hasLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); });
}

// The engine of the slot, loaded by the first stretch that needs it (the
// English model is needed only where the Latin-script model is unsure, on a
// few pages); null when it cannot be loaded. Slots are loaded one at a time.
Engine* loadOnce(std::unique_ptr<Engine>& slot, std::mutex& loading, Model model) {
  std::lock_guard lock(loading);
  if (!slot) slot = loadEngine(model);
  return slot.get();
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
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return count;
}

}  // namespace

PageRecogniser::PageRecogniser() = default;
PageRecogniser::~PageRecogniser() = default;

std::vector<TextObservation> PageRecogniser::read(const Image& image, int engineCount) {
  // The settings name Vision's accurate mode with language correction: the
  // LSTM engine is Tesseract's nearest, and its only mode here; the model of
  // every language written in Latin script stands for automatic language
  // detection.
  std::vector<std::uint8_t> converted;
  std::span<const std::uint8_t> grey;
  if (auto* decoded = dynamic_cast<const image::GreyImage*>(&image)) {
    grey = decoded->pixels();
  } else if (auto* bitmap = dynamic_cast<const image::Bitmap*>(&image)) {
    converted = image::toGrey(*bitmap);
    grey = converted;
  } else {
    throw PlatformError("The image was not made by this platform.");
  }
  auto& engines = engines_;
  if (!engines[0]) engines[0] = loadEngine(Model::latin);
  if (!engines[0]) throw PlatformError("Tesseract could not load its Latin-script model.");

  const std::int64_t width = image.width(), height = image.height();
  StrokeMask strokes(grey, width, height);
  const std::vector<PixelRect> stretches = findTextStretches(strokes);
  const std::vector<PixelRect> areas = readingAreas(stretches);
  // Every stretch is read by itself, so how they are shared between the
  // engines changes nothing in the result: each engine takes the next stretch
  // not yet taken and puts its reading in that stretch's place.
  std::vector<std::optional<LineReading>> readings(stretches.size());
  // Two lines that reach into each other make a stretch about twice as tall
  // as a line of the page; one no taller than a line is not worth reading
  // again as a block, which costs far more than the line and, over a photo,
  // reads its grain as words.
  std::int64_t lineHeight = 0;
  if (!stretches.empty()) {
    std::vector<std::int64_t> heights;
    for (const PixelRect& stretch : stretches) heights.push_back(stretch.height());
    std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                     heights.end());
    lineHeight = heights[heights.size() / 2];
  }
  auto mayBeTwoLines = [&](const PixelRect& stretch) {
    return stretches.size() < 3 || stretch.height() * 2 >= lineHeight * 3;
  };
  std::atomic<std::size_t> next{0};
  std::mutex loading;
  auto work = [&](Engine& engine, std::unique_ptr<Engine>& english) {
    for (std::size_t i = next++; i < stretches.size(); i = next++) {
      const LineImage line = prepareLine(grey, width, height, strokes, areas[i]);
      const PixelRect& stretch = stretches[i];
      const IconTest onIcon = [&](std::int64_t left, std::int64_t right) {
        return standsOnAnIcon(grey, width, height, PixelRect{left, stretch.top, right, stretch.bottom});
      };
      bool onlyShapes = false;
      readings[i] = readLine(engine, line, true, &onlyShapes, onIcon);
      // Bold labels over a photo's grain, which the Latin-script model
      // reads with little confidence ("Phoo:", "Canéra"), come through with
      // the English model and its word list; the surer reading is kept. A
      // stretch read as nothing but marks and symbols (a row's chevron) is
      // not read again: the English model reads them as marks too, and they
      // were a tenth of a page's time.
      if (!onlyShapes && (!readings[i] || readings[i]->confidence < kLeastConfidence)) {
        if (Engine* fallback = loadOnce(english, loading, Model::english)) {
          std::optional<LineReading> reading = readLine(*fallback, line, true, nullptr, onIcon);
          if (reading && (!readings[i] || reading->confidence > readings[i]->confidence))
            readings[i] = std::move(reading);
        }
      }
      // On a badge, the count: unless the ordinary reading found letters more
      // surely (initials on an avatar's disc), the digits read win.
      if (const std::optional<PixelRect> badge = badgeIn(grey, width, height, stretches[i])) {
        // Read from the disc's inner part: with the margin prepareLine adds
        // (a quarter of the height) the crop still lies on the disc, so the
        // digits stand out from the disc's colour. From the whole badge with
        // the page around it, the disc itself would be the ink and its digits
        // holes in it.
        const std::int64_t inset = badge->height() / 5;
        const PixelRect inner{badge->left + inset, badge->top + inset, badge->right - inset, badge->bottom - inset};
        std::optional<LineReading> count = readCount(engine, prepareLine(grey, width, height, strokes, inner));
        if (count && (!readings[i] || !hasLetter(readings[i]->text) || count->confidence > readings[i]->confidence)) {
          readings[i] = std::move(count);
          continue;
        }
      }
      // The line model finds nothing in a lone character (a badge's count)
      // often enough; read as one character, it is found.
      if (!readings[i] && stretches[i].width() <= stretches[i].height() * 2) {
        engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_CHAR);
        try {
          readings[i] = readLine(engine, line);
        } catch (...) {
          engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_LINE);
          throw;
        }
        engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_LINE);
      }
      // Two lines whose letters reach into each other's rows (descenders of
      // one, ascenders of the next) make one stretch, which read as one line
      // gives nothing or nonsense; read as a block of two lines, each at a
      // size the engine reads well, they come out.
      if ((!readings[i] || readings[i]->confidence < kDoubtfulLine) && mayBeTwoLines(stretches[i]) &&
          stretches[i].width() > stretches[i].height() * 2 &&
          stretches[i].width() * stretches[i].height() <= kLargestBlock) {
        const LineImage block = prepareLine(grey, width, height, strokes, stretches[i], 2);
        engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_BLOCK);
        std::optional<LineReading> asBlock;
        try {
          asBlock = readLine(engine, block);
        } catch (...) {
          engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_LINE);
          throw;
        }
        engine.library.setPageSegMode(engine.api, tesseract::PSM_SINGLE_LINE);
        // A block read with no more confidence than a doubtful line is no
        // better than none.
        if (asBlock && asBlock->confidence >= kDoubtfulLine &&
            (!readings[i] || asBlock->confidence > readings[i]->confidence))
          readings[i] = std::move(asBlock);
      }
    }
  };
  const bool shared = stretches.size() > 1 && engineCount > 1;
  if (shared && !engines[1]) engines[1] = loadEngine(Model::latin);
  if (shared && engines[1]) {
    std::exception_ptr helperFailure;
    std::thread helper([&] {
      try {
        work(*engines[1], english_[1]);
      } catch (...) {
        helperFailure = std::current_exception();
        next = stretches.size();
      }
    });
    try {
      work(*engines[0], english_[0]);
    } catch (...) {
      next = stretches.size();
      helper.join();
      throw;
    }
    helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
  } else {
    work(*engines[0], english_[0]);
  }

  const std::vector<GlyphHeight> heights = glyphHeights(stretches);
  std::vector<TextObservation> observations;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    if (!readings[i]) continue;
    if (readings[i]->confidence < kLeastConfidence) continue;
    readings[i]->text = withCaseOfHeight(readings[i]->text, heights[i]);
    // The box shrinks to the words kept, never beyond the stretch.
    const PixelRect& r = stretches[i];
    const std::int64_t left = std::clamp(readings[i]->left, r.left, r.right - 1);
    const std::int64_t right = std::clamp(readings[i]->right, left + 1, r.right);
    observations.push_back(
        TextObservation{RecognizedText{std::move(readings[i]->text), readings[i]->confidence},
                        normalisedBox(left, r.top, right, r.bottom, width, height)});
  }
  return observations;
}

}  // namespace tapwright::ocr
