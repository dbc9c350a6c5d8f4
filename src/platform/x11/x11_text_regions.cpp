#include "platform/x11/x11_text_regions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tapwright::x11 {
namespace {

// Anti-aliasing and compression noise stay within this; strokes of text do not.
constexpr int kPlainRowSpread = 12;
// How far from the background a pixel must be to count as ink.
constexpr int kInkContrast = 64;
// The least overlap of two engines' parts when no plain row parts them: half
// the height of the tallest line that still lies whole on its owner's side.
constexpr std::int64_t kMinimumOverlap = 48;

}  // namespace

int pageBackground(std::span<const std::uint8_t> grey) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::uint8_t value : grey) ++histogram[value];
  return static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

std::optional<PageSplit> findSplit(std::span<const std::uint8_t> grey, std::int64_t width,
                                   std::int64_t height) {
  if (width <= 0 || height < 3 || grey.size() < static_cast<std::size_t>(width * height)) return std::nullopt;
  const int background = pageBackground(grey.first(static_cast<std::size_t>(width * height)));

  std::vector<std::uint64_t> inkAbove(static_cast<std::size_t>(height) + 1, 0);
  std::vector<bool> plain(static_cast<std::size_t>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = grey.data() + y * width;
    auto [low, high] = std::minmax_element(row, row + width);
    plain[static_cast<std::size_t>(y)] = *high - *low <= kPlainRowSpread;
    std::uint64_t ink = 0;
    for (std::int64_t x = 0; x < width; ++x) ink += std::abs(row[x] - background) > kInkContrast;
    inkAbove[static_cast<std::size_t>(y) + 1] = inkAbove[static_cast<std::size_t>(y)] + ink;
  }
  const std::uint64_t total = inkAbove.back();
  if (total == 0) return std::nullopt;
  // Twice the distance from an even split, in ink.
  auto imbalance = [&](std::int64_t row) {
    std::uint64_t above = inkAbove[static_cast<std::size_t>(row)] * 2;
    return above > total ? above - total : total - above;
  };

  std::optional<std::int64_t> bestPlain;
  for (std::int64_t start = 0; start < height;) {
    if (!plain[static_cast<std::size_t>(start)]) {
      ++start;
      continue;
    }
    std::int64_t end = start;
    while (end < height && plain[static_cast<std::size_t>(end)]) ++end;
    const std::int64_t middle = start + (end - start) / 2;
    if (!bestPlain || imbalance(middle) < imbalance(*bestPlain)) bestPlain = middle;
    start = end;
  }
  // Within 40 to 60 percent of the ink above: |2 * above - total| <= 0.2 * total.
  if (bestPlain && imbalance(*bestPlain) * 5 <= total) return PageSplit{*bestPlain, 0};

  std::int64_t half = 0;
  while (half < height && inkAbove[static_cast<std::size_t>(half) + 1] * 2 < total) ++half;
  const std::int64_t overlap = std::max<std::int64_t>(kMinimumOverlap, height / 24);
  if (half - overlap <= 0 || half + overlap >= height) return std::nullopt;  // too short to share
  return PageSplit{half, overlap};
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
