// A decoded image file as the recogniser reads it: one grey byte a pixel
// (luminance, alpha composited over white), rows packed. A quarter of the
// memory of four channels, so that the largest image accepted fits the
// helper's memory budget.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/platform.h"

namespace tapwright::image {

class GreyImage : public Image {
 public:
  // Null when the memory cannot be had. The pixels are left uninitialised.
  static std::unique_ptr<GreyImage> allocate(std::int64_t width, std::int64_t height);

  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  std::uint8_t* row(std::int64_t y) { return pixels_.get() + y * width_; }
  std::span<const std::uint8_t> pixels() const {
    return {pixels_.get(), static_cast<std::size_t>(width_ * height_)};
  }

 private:
  GreyImage(std::int64_t width, std::int64_t height, std::unique_ptr<std::uint8_t[]> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  std::int64_t width_, height_;
  std::unique_ptr<std::uint8_t[]> pixels_;
};

// Luminance as toGrey computes it, in 16-bit fixed point.
inline std::uint8_t luminance(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((19595u * r + 38470u * g + 7471u * b + 32768u) >> 16);
}

// Grey of a pixel with alpha, composited over white.
inline std::uint8_t luminanceOverWhite(unsigned r, unsigned g, unsigned b, unsigned a) {
  unsigned y = luminance(r, g, b);
  return static_cast<std::uint8_t>((y * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace tapwright::image
