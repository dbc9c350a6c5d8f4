// Image decoding and text recognition: libspng for PNG, Leptonica for every
// other format it knows by content, Tesseract's LSTM engine with its English
// model for the text.
#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/x11/x11_bitmap.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_png.h"
#include "platform/x11/x11_text_regions.h"

namespace tapwright::x11 {
namespace {

// Below this many pixels a page is not worth a second thread.
constexpr std::int64_t kSplitMinimumPixels = 400'000;

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Leptonica reports every refusal on standard error, which carries nothing
// but the helper's own silence here.
void silenceLeptonica() {
  static const bool once = [] {
    setMsgSeverity(L_SEVERITY_NONE);
    return true;
  }();
  (void)once;
}

// Sends standard error to /dev/null while it lives. The codecs under Leptonica
// (libjpeg above all: "Premature end of JPEG file") print warnings there with
// handlers of their own that Leptonica does not let us replace.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// The first image of a file in any format Leptonica knows by its content.
std::unique_ptr<Bitmap> decodeWithLeptonica(std::span<const std::uint8_t> bytes) {
  silenceLeptonica();
  PixPtr pix;
  {
    QuietStandardError quiet;
    pix.reset(pixReadMem(bytes.data(), bytes.size()));
  }
  if (!pix || pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0) return nullptr;
  const bool alpha = pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4;
  PixPtr rgb(pixConvertTo32(pix.get()));
  if (!rgb) return nullptr;
  const std::int64_t width = pixGetWidth(rgb.get()), height = pixGetHeight(rgb.get());
  auto bitmap = Bitmap::allocate(width, height, ChannelOrder::Rgba);
  if (!bitmap) return nullptr;
  const l_uint32* words = pixGetData(rgb.get());
  const l_int32 wordsPerLine = pixGetWpl(rgb.get());
  for (std::int64_t y = 0; y < height; ++y) {
    const l_uint32* in = words + y * wordsPerLine;
    std::uint8_t* out = bitmap->row(y);
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      l_int32 r = 0, g = 0, b = 0, a = 0;
      extractRGBAValues(in[x], &r, &g, &b, &a);
      out[0] = static_cast<std::uint8_t>(r);
      out[1] = static_cast<std::uint8_t>(g);
      out[2] = static_cast<std::uint8_t>(b);
      out[3] = alpha ? static_cast<std::uint8_t>(a) : 255;
    }
  }
  return bitmap;
}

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

std::unique_ptr<tesseract::TessBaseAPI> loadEngine() {
  runTesseractOnThisThreadOnly();
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  // Tesseract prints notes ("Estimating resolution as ...") through its debug
  // file, standard error by default.
  engine->SetVariable("debug_file", "/dev/null");
  if (engine->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  return engine;
}

// Recognises rows [top, top + rows) of the page and appends the text lines
// whose middle lies in rows [keepFrom, keepTo), with their boxes in the whole
// page's normalised space.
void recognizeRows(tesseract::TessBaseAPI& engine, const std::vector<std::uint8_t>& grey, std::int64_t width,
                   std::int64_t height, std::int64_t top, std::int64_t rows, std::int64_t keepFrom,
                   std::int64_t keepTo, std::vector<TextObservation>& out) {
  runTesseractOnThisThreadOnly();
  engine.SetImage(grey.data() + top * width, static_cast<int>(width), static_cast<int>(rows), 1,
                  static_cast<int>(width));
  if (engine.Recognize(nullptr) != 0) {
    engine.Clear();
    throw PlatformError("Tesseract could not recognise the image.");
  }
  std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
  if (line) {
    do {
      if (line->Empty(tesseract::RIL_TEXTLINE)) continue;
      int left = 0, lineTop = 0, right = 0, bottom = 0;
      if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &lineTop, &right, &bottom)) continue;
      const std::int64_t middle = top + (lineTop + bottom) / 2;
      if (middle < keepFrom || middle >= keepTo) continue;  // the other engine's
      std::unique_ptr<char[]> utf8(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
      std::string text = utf8 ? utf8.get() : "";
      // A line comes with its line feed (and sometimes a space) at the end.
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (text.empty()) continue;
      float confidence = std::clamp(line->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
      out.push_back(TextObservation{RecognizedText{std::move(text), confidence},
                                    normalisedBox(left, top + lineTop, right, top + bottom, width, height)});
    } while (line->Next(tesseract::RIL_TEXTLINE));
  }
  engine.Clear();
}

}  // namespace

// The engines, loaded on first use and kept: loading the model takes longer
// than most recognitions. Each call still recognises its image afresh (the
// LSTM engine keeps nothing from one page to the next).
struct X11Platform::RecognitionState {
  std::unique_ptr<tesseract::TessBaseAPI> engines[2];
};

std::unique_ptr<Image> X11Platform::decodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  if (hasPngSignature(bytes)) return decodePng(bytes);
  return decodeWithLeptonica(bytes);
}

std::vector<TextObservation> X11Platform::recognizeText(const Image& image, const TextRecognitionSettings&) {
  // The settings name Vision's accurate mode with language correction: the
  // LSTM engine with its dictionary is Tesseract's nearest, and its only mode
  // here; English is the one language installed.
  auto* bitmap = dynamic_cast<const Bitmap*>(&image);
  if (!bitmap) throw PlatformError("The image was not made by this platform.");
  if (!recognition_) recognition_ = std::make_shared<RecognitionState>();
  auto& engines = recognition_->engines;
  if (!engines[0]) engines[0] = loadEngine();
  if (!engines[0]) throw PlatformError("Tesseract could not load its English model.");

  const std::int64_t width = bitmap->width(), height = bitmap->height();
  std::vector<std::uint8_t> grey = toGrey(*bitmap);
  // The engine reads dark text on light. Light text on a dark page (a phone in
  // dark mode) it reads only on a second, inverted try of each line, at twice
  // the cost; the negative of such a page is read at the first try. Light
  // parts of it (a white card, say) are still caught by that second try.
  if (pageBackground(grey) < 128) {
    for (std::uint8_t& value : grey) value = static_cast<std::uint8_t>(255 - value);
  }

  // Two engines on two cores, each on its part of the page (see findSplit);
  // a small page, or one without ink, is read whole by one.
  std::optional<PageSplit> split;
  if (width * height >= kSplitMinimumPixels && std::thread::hardware_concurrency() > 1) {
    split = findSplit(grey, width, height);
    if (split && !engines[1]) engines[1] = loadEngine();
    if (!engines[1]) split.reset();
  }
  std::vector<TextObservation> observations;
  if (!split) {
    recognizeRows(*engines[0], grey, width, height, 0, height, 0, height, observations);
    return observations;
  }
  const std::int64_t lowerTop = split->row - split->overlap;
  std::vector<TextObservation> lower;
  std::exception_ptr lowerFailure;
  std::thread helper([&] {
    try {
      recognizeRows(*engines[1], grey, width, height, lowerTop, height - lowerTop, split->row, height, lower);
    } catch (...) {
      lowerFailure = std::current_exception();
    }
  });
  try {
    recognizeRows(*engines[0], grey, width, height, 0, split->row + split->overlap, 0, split->row,
                  observations);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (lowerFailure) std::rethrow_exception(lowerFailure);
  observations.insert(observations.end(), std::make_move_iterator(lower.begin()),
                      std::make_move_iterator(lower.end()));
  return observations;
}

}  // namespace tapwright::x11
