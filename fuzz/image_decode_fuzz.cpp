// Image decoding of the X11 backend (libspng for PNG, Leptonica for the rest)
// on any bytes: an image or a refusal, never a crash, and an image has a size.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto platform = tapwright::createPlatform();
  auto image = platform->decodeImage(std::span<const std::uint8_t>(data, size));
  if (image && (image->width() <= 0 || image->height() <= 0)) std::abort();
  return 0;
}
