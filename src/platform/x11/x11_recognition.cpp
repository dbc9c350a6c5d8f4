// Image decoding and text recognition: neither is X11's own; the backend hands
// them to the image codecs and the Tesseract recogniser.
#include <thread>

#include "platform/image/image_decoding.h"
#include "platform/tesseract/page_recognition.h"
#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {

// The engines, loaded on first use and kept for the process.
struct X11Platform::RecognitionState {
  ocr::PageRecogniser recogniser;
};

std::unique_ptr<Image> X11Platform::decodeImage(std::span<const std::uint8_t> bytes) {
  return image::decodeGreyImage(bytes);
}

std::vector<TextObservation> X11Platform::recognizeText(const Image& image, const TextRecognitionSettings&) {
  return recognizeTextWithEngines(image, std::thread::hardware_concurrency() > 1 ? 2 : 1);
}

std::vector<TextObservation> X11Platform::recognizeTextWithEngines(const Image& image, int engineCount) {
  if (!recognition_) recognition_ = std::make_shared<RecognitionState>();
  return recognition_->recogniser.read(image, engineCount);
}

}  // namespace tapwright::x11
