#include "platform/tesseract/tesseract_engine.h"

#include <omp.h>

#include <optional>
#include <string>

#include "platform/tesseract/latin_model.h"

namespace tapwright::ocr {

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

Engine* loadOnce(std::unique_ptr<Engine>& slot, std::mutex& loading, Model model) {
  std::lock_guard lock(loading);
  if (!slot) slot = loadEngine(model);
  return slot.get();
}

}  // namespace tapwright::ocr
