// Geometry for text recognition: where a page may be cut in two for the two
// engines, and Tesseract's pixel boxes in the recogniser's normalised form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/geometry.h"

namespace tapwright::x11 {

// The page's background: its most common grey value.
int pageBackground(std::span<const std::uint8_t> grey);

// Where a page is cut in two for two engines: the upper engine reads rows
// [0, row + overlap), the lower one rows [row - overlap, height), and each
// keeps the lines whose middle lies on its side of `row`.
struct PageSplit {
  std::int64_t row = 0;
  std::int64_t overlap = 0;
  friend bool operator==(const PageSplit&, const PageSplit&) = default;
};

// The split of a greyscale image (rows packed, `width` bytes each) that gives
// the two engines about the same amount of ink. Ink is every pixel far from
// the page's background, its most common value, so light text on dark counts
// as well as dark on light. Preferred is a cut through a plain run of rows
// (values differing by no more than a trace), which cuts nothing drawn: the
// middle of the run whose rows above hold nearest to half of the ink, when
// that is between 40 and 60 percent. Otherwise the cut lies where the ink is
// halved and the engines' parts overlap by a band in which a line as tall as
// twice the band still lies whole on its owner's side. nullopt for a page
// without ink.
std::optional<PageSplit> findSplit(std::span<const std::uint8_t> grey, std::int64_t width,
                                   std::int64_t height);

// A box of whole pixels (left, top inclusive; right, bottom exclusive; top-left
// origin) as a normalised box with a bottom-left origin (x = left edge, y =
// bottom edge). The edges lie a quarter or half a pixel off the pixel grid, so
// that truncating the normalised values times the image size gives back the
// same whole pixels despite rounding in between.
Rect normalisedBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t imageWidth, std::int64_t imageHeight);

}  // namespace tapwright::x11
