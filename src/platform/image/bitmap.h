// The backend's own image: 8-bit channels, four bytes a pixel. Captured
// windows arrive from the X server as B,G,R,x; decoded files as R,G,B,A.
// Keeping the server's order, and the server's buffer itself, spares a pass
// over every capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace tapwright::image {

enum class ChannelOrder { Bgrx, Rgba };

class Bitmap : public Image {
 public:
  // Rows packed, width * 4 bytes each.
  Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order,
         const std::vector<std::uint8_t>& pixels);
  // Takes over a buffer from malloc (an XImage's, say) whose rows are `stride`
  // bytes apart.
  Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order, std::size_t stride,
         std::uint8_t* mallocData);
  // Pixels that live in memory owned by someone else (a shared-memory segment
  // of the X server's, say), kept alive by `data` for as long as the bitmap.
  Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order, std::size_t stride,
         std::shared_ptr<std::uint8_t> data);

  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  ChannelOrder order() const { return order_; }
  // Whether the fourth byte is an alpha value (Rgba) or padding (Bgrx).
  bool hasAlpha() const { return order_ == ChannelOrder::Rgba; }
  std::size_t stride() const { return stride_; }
  const std::uint8_t* row(std::int64_t y) const {
    return data_.get() + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* row(std::int64_t y) { return data_.get() + static_cast<std::size_t>(y) * stride_; }
  // Whether the pixels are shared with another owner still holding them.
  bool sharesPixels() const { return data_.use_count() > 1; }
  // The pixels with rows packed, as a copy.
  std::vector<std::uint8_t> pixels() const;

  // An uninitialised bitmap with packed rows; null when memory runs out.
  static std::unique_ptr<Bitmap> allocate(std::int64_t width, std::int64_t height, ChannelOrder order);

 private:
  std::int64_t width_;
  std::int64_t height_;
  ChannelOrder order_;
  std::size_t stride_;
  std::shared_ptr<std::uint8_t> data_;
};

// Resamples to width x height (both at least 1) by area averaging: each output
// pixel is the mean of the source area it covers, partly covered source pixels
// weighted by their share. Shrinks without aliasing; enlarges smoothly.
std::unique_ptr<Bitmap> resample(const Bitmap& source, std::int64_t width, std::int64_t height);

// Luminance (0.299 R + 0.587 G + 0.114 B), alpha composited over white, one
// byte a pixel, rows packed.
std::vector<std::uint8_t> toGrey(const Bitmap& bitmap);

}  // namespace tapwright::image
