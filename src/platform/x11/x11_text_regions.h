// Geometry for text recognition: where a page may be cut in two for the two
// engines, and Tesseract's pixel boxes in the recogniser's normalised form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.h"

namespace tapwright::x11 {

// A row of the middle third of a greyscale image (rows packed, `width` bytes
// each) at which the image can be cut without cutting anything drawn: the
// middle of the tallest run of plain rows there, a plain row being one whose
// values differ by no more than a trace. nullopt when the middle third has no
// plain row.
std::optional<std::int64_t> findSplitRow(std::span<const std::uint8_t> grey, std::int64_t width,
                                         std::int64_t height);

// A box of whole pixels (left, top inclusive; right, bottom exclusive; top-left
// origin) as a normalised box with a bottom-left origin (x = left edge, y =
// bottom edge). The edges lie a quarter or half a pixel off the pixel grid, so
// that truncating the normalised values times the image size gives back the
// same whole pixels despite rounding in between.
Rect normalisedBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t imageWidth, std::int64_t imageHeight);

}  // namespace tapwright::x11
