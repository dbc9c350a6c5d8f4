// One Tesseract engine and the model it reads with, and Tesseract's threads
// kept to the caller's.
#pragma once

#include <memory>
#include <mutex>

#include "platform/tesseract/tesseract_library.h"

namespace tapwright::ocr {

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

// The models an engine reads with: the Latin-script model for every line,
// English for the lines it reads unsurely.
enum class Model { latin, english };

// Keeps Tesseract on the calling thread; called before each recognition,
// since OpenMP's settings are the thread's own.
void runTesseractOnThisThreadOnly();

// A new engine with the model loaded and set to read one line; null when the
// library or the model cannot be loaded.
std::unique_ptr<Engine> loadEngine(Model model);

// The engine of the slot, loaded by the first stretch that needs it (the
// English model is needed only where the Latin-script model is unsure, on a
// few pages); null when it cannot be loaded. Slots are loaded one at a time.
Engine* loadOnce(std::unique_ptr<Engine>& slot, std::mutex& loading, Model model);

}  // namespace tapwright::ocr
