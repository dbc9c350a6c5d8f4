// Text recognition of a whole page: the page cut into stretches of text, each
// made ready and read as one line by Tesseract's LSTM engine.
#pragma once

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace tapwright::ocr {

struct Engine;

class PageRecogniser {
 public:
  PageRecogniser();
  ~PageRecogniser();
  PageRecogniser(const PageRecogniser&) = delete;
  PageRecogniser& operator=(const PageRecogniser&) = delete;

  // The text of an image decoded by image::decodeGreyImage (or a captured
  // image::Bitmap), one observation a stretch, with the stretches shared among
  // at most `engineCount` engines on as many threads. The result is the same
  // whatever the number. Throws PlatformError when the engine cannot be loaded
  // or fails, or when the image is of another kind.
  std::vector<TextObservation> read(const Image& image, int engineCount);

 private:
  // Loaded on first use and kept: loading the model takes longer than most
  // recognitions. Each call still recognises its image afresh (the LSTM
  // engine keeps nothing from one page to the next).
  std::unique_ptr<Engine> engines_[2];
  std::unique_ptr<Engine> english_[2];
};

}  // namespace tapwright::ocr
