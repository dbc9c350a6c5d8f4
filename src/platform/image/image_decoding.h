// Image files for text recognition, decoded straight to grey. Every format is
// first measured by its header: a file that claims more than kMaxImagePixels,
// or more memory than kDecodeMemoryBudget to decode, is refused before any
// pixel buffer exists, so that a small file cannot cost gigabytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/image/grey_image.h"
#include "platform/platform.h"

namespace tapwright::image {

// What a decoder may hold besides the grey image itself (whole-image buffers
// of the formats that cannot be read row by row).
constexpr std::uint64_t kDecodeMemoryBudget = 160ull << 20;

// The first image of a PNG, JPEG, GIF, BMP, TIFF, WebP, PNM or JPEG 2000 file,
// recognised by its content; null when the bytes are none of these, are
// damaged, or are refused by the limits above.
std::unique_ptr<GreyImage> decodeGreyImage(std::span<const std::uint8_t> bytes);

}  // namespace tapwright::image
