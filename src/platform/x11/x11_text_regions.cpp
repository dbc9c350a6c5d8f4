#include "platform/x11/x11_text_regions.h"

#include <algorithm>

namespace tapwright::x11 {
namespace {

// Anti-aliasing and compression noise stay within this; strokes of text do not.
constexpr int kPlainRowSpread = 12;

bool plainRow(const std::uint8_t* row, std::int64_t width) {
  auto [low, high] = std::minmax_element(row, row + width);
  return *high - *low <= kPlainRowSpread;
}

}  // namespace

std::optional<std::int64_t> findSplitRow(std::span<const std::uint8_t> grey, std::int64_t width,
                                         std::int64_t height) {
  if (width <= 0 || height < 3 || grey.size() < static_cast<std::size_t>(width * height)) return std::nullopt;
  std::int64_t begin = height / 3, end = height - height / 3;
  std::int64_t bestStart = 0, bestLength = 0, runStart = 0, runLength = 0;
  for (std::int64_t y = begin; y < end; ++y) {
    if (plainRow(grey.data() + y * width, width)) {
      if (runLength++ == 0) runStart = y;
      if (runLength > bestLength) {
        bestLength = runLength;
        bestStart = runStart;
      }
    } else {
      runLength = 0;
    }
  }
  if (bestLength == 0) return std::nullopt;
  return bestStart + bestLength / 2;
}

Rect normalisedBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t imageWidth, std::int64_t imageHeight) {
  const auto w = static_cast<double>(imageWidth), h = static_cast<double>(imageHeight);
  // A quarter pixel keeps every product a quarter pixel clear of the whole
  // number it must truncate to, far beyond the rounding errors of doubles.
  constexpr double kMargin = 0.25;
  double width = (static_cast<double>(right - left) + kMargin) / w;
  double height = (static_cast<double>(bottom - top) + kMargin) / h;
  double maxY = 1.0 - (static_cast<double>(top) + kMargin) / h;
  return Rect{(static_cast<double>(left) + kMargin) / w, maxY - height, width, height};
}

}  // namespace tapwright::x11
