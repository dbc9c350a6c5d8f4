// PNG files for the backend: encoding with libdeflate, decoding with libspng.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/image/bitmap.h"
#include "platform/platform.h"

namespace tapwright::image {

// The row filters of the PNG format, plus per-row choice of the one whose
// output has the smallest sum of magnitudes (the usual heuristic).
enum class PngFilter { NoFilter = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4, Adaptive = 5 };

struct PngSettings {
  // Chosen by measurement on phone-sized screenshots (bench/capture_png_bench):
  // Up costs no more than no filter and gives the smallest file of the cheap
  // filters (Paeth and the per-row choice cost two to five times as much for
  // 0 to 7 percent less); libdeflate's levels 1 to 3 run alike on such images
  // and 2 gives the smallest file of them, about ImageMagick's size.
  int level = 2;
  PngFilter filter = PngFilter::Up;
};

// An 8-bit RGB file (RGBA when the bitmap carries alpha); nullopt when the
// bitmap is empty or the compressor cannot be had.
std::optional<Bytes> encodePng(const Bitmap& bitmap, const PngSettings& settings = {});

bool hasPngSignature(std::span<const std::uint8_t> bytes);

// The file's image as R,G,B,A; null when the bytes are not a whole, valid PNG
// or the image is implausibly large to decode.
std::unique_ptr<Bitmap> decodePng(std::span<const std::uint8_t> bytes);

}  // namespace tapwright::image
