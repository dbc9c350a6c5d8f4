#include "platform/tesseract/page_recognition.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <optional>
#include <thread>

#include "platform/image/bitmap.h"
#include "platform/image/grey_image.h"
#include "platform/platform_error.h"
#include "platform/tesseract/line_image.h"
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

std::unique_ptr<Engine> loadEngine() {
  const TesseractFunctions* library = tesseract();
  if (!library) return nullptr;
  runTesseractOnThisThreadOnly();
  auto engine = std::make_unique<Engine>(*library);
  if (!engine->api) return nullptr;
  // Tesseract prints notes ("Estimating resolution as ...") through its debug
  // file, standard error by default.
  library->setVariable(engine->api, "debug_file", "/dev/null");
  if (library->init(engine->api, nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  library->setPageSegMode(engine->api, tesseract::PSM_SINGLE_LINE);
  // A lone upright bar is almost never text on a phone screen, but the engine
  // reads the capital I of sans-serif fonts, and the edges of shapes, as one.
  library->setVariable(engine->api, "tessedit_char_blacklist", "|");
  return engine;
}

// Reads one prepared stretch as one line of text; nullopt when the engine
// finds nothing in it.
std::optional<RecognizedText> readLine(Engine& engine, const LineImage& line) {
  runTesseractOnThisThreadOnly();
  const TesseractFunctions& library = engine.library;
  library.setImage(engine.api, line.pixels.data(), static_cast<int>(line.width),
                   static_cast<int>(line.height), 1, static_cast<int>(line.width));
  if (library.recognize(engine.api, nullptr) != 0) {
    library.clear(engine.api);
    throw PlatformError("Tesseract could not recognise the image.");
  }
  char* utf8 = library.getUtf8Text(engine.api);
  std::string text = utf8 ? utf8 : "";
  if (utf8) library.deleteText(utf8);
  const int confidence = library.meanTextConf(engine.api);
  library.clear(engine.api);
  // The text comes with its line feed at the end; a stretch the engine took
  // for two lines is one stretch of text all the same.
  for (char& c : text)
    if (c == '\n') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  // Marks without a letter or digit among them are what is left of shapes
  // (the gap between two buttons, a rule), not text.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80); }))
    return std::nullopt;
  return RecognizedText{std::move(text), std::clamp(static_cast<float>(confidence) / 100.0f, 0.0f, 1.0f)};
}

}  // namespace

PageRecogniser::PageRecogniser() = default;
PageRecogniser::~PageRecogniser() = default;

std::vector<TextObservation> PageRecogniser::read(const Image& image, int engineCount) {
  // The settings name Vision's accurate mode with language correction: the
  // LSTM engine with its dictionary is Tesseract's nearest, and its only mode
  // here; English is the one language installed.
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
  if (!engines[0]) engines[0] = loadEngine();
  if (!engines[0]) throw PlatformError("Tesseract could not load its English model.");

  const std::int64_t width = image.width(), height = image.height();
  StrokeMask strokes(grey, width, height);
  const std::vector<PixelRect> stretches = findTextStretches(strokes);
  // Every stretch is read by itself, so how they are shared between the
  // engines changes nothing in the result: each engine takes the next stretch
  // not yet taken and puts its reading in that stretch's place.
  std::vector<std::optional<RecognizedText>> readings(stretches.size());
  std::atomic<std::size_t> next{0};
  auto work = [&](Engine& engine) {
    for (std::size_t i = next++; i < stretches.size(); i = next++) {
      const LineImage line = prepareLine(grey, width, height, strokes, stretches[i]);
      readings[i] = readLine(engine, line);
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
    }
  };
  const bool shared = stretches.size() > 1 && engineCount > 1;
  if (shared && !engines[1]) engines[1] = loadEngine();
  if (shared && engines[1]) {
    std::exception_ptr helperFailure;
    std::thread helper([&] {
      try {
        work(*engines[1]);
      } catch (...) {
        helperFailure = std::current_exception();
        next = stretches.size();
      }
    });
    try {
      work(*engines[0]);
    } catch (...) {
      next = stretches.size();
      helper.join();
      throw;
    }
    helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
  } else {
    work(*engines[0]);
  }

  std::vector<TextObservation> observations;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    if (!readings[i]) continue;
    const PixelRect& r = stretches[i];
    observations.push_back(TextObservation{std::move(readings[i]),
                                           normalisedBox(r.left, r.top, r.right, r.bottom, width, height)});
  }
  return observations;
}

}  // namespace tapwright::ocr
