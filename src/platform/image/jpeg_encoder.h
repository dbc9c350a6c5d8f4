// JPEG encoding of 8-bit four-byte pixels with libjpeg-turbo, for screenshots
// that would be too large as PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tapwright::image {

// Rows of four bytes a pixel: blue, green, red, padding (an X server's
// capture) or red, green, blue, alpha (alpha is dropped: a JPEG has none).
struct FourByteRows {
  const std::uint8_t* first = nullptr;
  std::size_t stride = 0;  // bytes from one row to the next
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool blueFirst = true;
};

// Baseline JPEG at `quality` (1 to 100, clamped), 4:2:0 below quality 90 and
// 4:4:4 from there; nullopt when the image is empty, too large for the format
// (65535 on a side) or the encoder fails.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const FourByteRows& rows, int quality);

}  // namespace tapwright::image
