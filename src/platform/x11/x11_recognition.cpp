// Image decoding and text recognition.
#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {

std::unique_ptr<Image> X11Platform::decodeImage(std::span<const std::uint8_t>) { return nullptr; }
std::vector<TextObservation> X11Platform::recognizeText(const Image&, const TextRecognitionSettings&) {
  throw PlatformError("Text recognition is not available.");
}

}  // namespace tapwright::x11
