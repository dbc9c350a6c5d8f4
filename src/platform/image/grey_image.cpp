/*
 * Creates grey images with unset pixels, giving null for a side below one.
 */
#include "platform/image/grey_image.h"

#include <new>

namespace tapwright::image {

std::unique_ptr<GreyImage> GreyImage::allocate(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                             std::uint8_t[static_cast<std::size_t>(width * height)]);
  if (!pixels) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GreyImage>(new GreyImage(width, height, std::move(pixels)));
}

}  // namespace tapwright::image
