#include "platform/tesseract/page_recognition.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/image/bitmap.h"
#include "platform/image/grey_image.h"
#include "platform/platform_error.h"
#include "platform/tesseract/badge_shape.h"
#include "platform/tesseract/glyph_row_reading.h"
#include "platform/tesseract/icon_tile.h"
#include "platform/tesseract/line_image.h"
#include "platform/tesseract/line_reading.h"
#include "platform/tesseract/row_of_glyphs.h"
#include "platform/tesseract/tesseract_engine.h"
#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {
namespace {

// A line read with less confidence than this may be two lines.
constexpr float kDoubtfulLine = 0.6f;
// ...unless it is larger than a phone screen: a pattern that a huge image
// holds from edge to edge, not worth a second preparation.
constexpr std::int64_t kLargestBlock = 4'000'000;

// A glyph its row reads with at least this confidence is not read alone.
constexpr float kSureGlyph = 0.9f;

// Runs task(engine, englishSlot, i) once for every i below count, shared out
// between the engines (the second may be null), each on a thread of its own:
// each engine takes the next i not yet taken.
template <class Task>
void shareOut(std::size_t count, Engine& first, std::unique_ptr<Engine>& firstEnglish, Engine* second,
              std::unique_ptr<Engine>& secondEnglish, const Task& task) {
  std::atomic<std::size_t> next{0};
  auto work = [&](Engine& engine, std::unique_ptr<Engine>& english) {
    for (std::size_t i = next++; i < count; i = next++) task(engine, english, i);
  };
  if (!second || count < 2) {
    work(first, firstEnglish);
    return;
  }
  std::exception_ptr helperFailure;
  std::thread helper([&] {
    try {
      work(*second, secondEnglish);
    } catch (...) {
      helperFailure = std::current_exception();
      next = count;
    }
  });
  try {
    work(first, firstEnglish);
  } catch (...) {
    next = count;
    helper.join();
    throw;
  }
  helper.join();
  if (helperFailure) std::rethrow_exception(helperFailure);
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
  std::mutex loading;
  const bool shared = stretches.size() > 1 && engineCount > 1;
  if (shared && !engines[1]) engines[1] = loadEngine(Model::latin);
  Engine* second = shared ? engines[1].get() : nullptr;

  // The lone glyphs of a row (a keyboard's keys) are read side by side first:
  // each glyph that reading gets surely needs no reading of its own.
  const std::vector<std::vector<std::size_t>> rows = glyphRows(stretches);
  std::vector<std::optional<LineReading>> readInRow(stretches.size());
  shareOut(rows.size(), *engines[0], english_[0], second, english_[1],
           [&](Engine& engine, std::unique_ptr<Engine>&, std::size_t r) {
             std::vector<std::optional<LineReading>> row =
                 readGlyphRow(engine, grey, width, height, strokes, stretches, rows[r]);
             for (std::size_t k = 0; k < row.size(); ++k) readInRow[rows[r][k]] = std::move(row[k]);
           });

  auto readStretch = [&](Engine& engine, std::unique_ptr<Engine>& english, std::size_t i) {
    const std::optional<PixelRect> badge = badgeIn(grey, width, height, stretches[i]);
    if (readInRow[i] && readInRow[i]->confidence >= kSureGlyph && !badge) {
      readings[i] = readInRow[i];
      return;
    }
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
    if (badge) {
      // Read from the disc's inner part: with the margin prepareLine adds
      // (a quarter of the height) the crop still lies on the disc, so the
      // digits stand out from the disc's colour. From the whole badge with
      // the page around it, the disc itself would be the ink and its digits
      // holes in it.
      const std::int64_t inset = badge->height() / 5;
      const PixelRect inner{badge->left + inset, badge->top + inset, badge->right - inset,
                            badge->bottom - inset};
      std::optional<LineReading> count = readCount(engine, prepareLine(grey, width, height, strokes, inner));
      if (count &&
          (!readings[i] || !hasLetter(readings[i]->text) || count->confidence > readings[i]->confidence)) {
        readings[i] = std::move(count);
        return;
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
  };
  shareOut(stretches.size(), *engines[0], english_[0], second, english_[1], readStretch);
  // Where a glyph was read unsurely alone, its row's reading may be surer.
  for (std::size_t i = 0; i < stretches.size(); ++i)
    if (readInRow[i] && (!readings[i] || readings[i]->confidence < readInRow[i]->confidence))
      readings[i] = readInRow[i];

  const std::vector<GlyphHeight> heights = glyphHeights(stretches);
  std::vector<bool> inRow(stretches.size(), false);
  for (const std::vector<std::size_t>& row : rows)
    for (std::size_t i : row) inRow[i] = true;
  std::vector<TextObservation> observations;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    if (!readings[i]) continue;
    if (readings[i]->confidence < kLeastConfidence) continue;
    // A lone letter by itself on an app icon's tile is the icon's symbol (a
    // ring read "O"); the letters of keys stand in rows.
    if (!inRow[i] && isLoneLetter(readings[i]->text) && standsOnAnIcon(grey, width, height, stretches[i]))
      continue;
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
