// One stretch of text made ready for the engine: cut out of the page with a
// margin, dark on light whatever its colours were, and scaled to a height the
// engine reads well.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

struct LineImage {
  std::vector<std::uint8_t> pixels;  // grey, rows packed
  std::int64_t width = 0, height = 0;
  // Where the image's left edge lies on the page, and how many of its pixels
  // make one of the page's: a column x of the image is the page's column
  // left + x / scale.
  std::int64_t left = 0;
  double scale = 1.0;
  // The height of the stretch of text, in the image's pixels.
  std::int64_t textHeight = 0;
};

// The largest side Tesseract takes.
constexpr std::int64_t kEngineMaximumSide = 32767;

// The stretch `text` of the page, with a margin of a quarter of its height of
// the page around it, inverted when its ink is lighter than its surround, and
// scaled so that the stretch is between kSmallestLine and kLargestLine pixels
// high (and no side exceeds the engine's limit).
// `lines` scales for that many lines of text in the stretch.
LineImage prepareLine(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                      const StrokeMask& strokes, const PixelRect& text, int lines = 1);

// Whether the ink of the stretch is lighter than what lies around it: the
// surround is the median of the margin just outside the stretch (inside a
// badge's disc, a button's fill, a bar), the ink every stroke pixel of the
// stretch a stroke's contrast away from it, and the side with more such
// pixels wins. (The stretch's own median fails on bold digits, which cover
// more than half of their box.)
bool inkIsLight(std::span<const std::uint8_t> grey, std::int64_t width, const StrokeMask& strokes,
                const PixelRect& text);

}  // namespace tapwright::ocr
