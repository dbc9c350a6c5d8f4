#include "platform/tesseract/badge_shape.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tapwright::ocr {
namespace {

// Greys closer than this are one colour (antialiasing, a gradient's drift).
constexpr int kSameColour = 24;
// The disc stands out from the page by at least this.
constexpr int kDiscContrast = 40;

}  // namespace

std::optional<PixelRect> badgeIn(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                                 const PixelRect& r) {
  const std::int64_t h = r.height();
  // Badge size: a few text heights at most, however large the screen's scale
  // (a phone screen is some 20 badges wide).
  if (h < 8 || h * 8 > width || r.width() < h * 4 / 5) return std::nullopt;
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) return std::nullopt;
  auto at = [&](std::int64_t x, std::int64_t y) {
    return static_cast<int>(grey[static_cast<std::size_t>(y * width + x)]);
  };
  const int page = at(r.left, r.top);
  // A row a sixth of the way down crosses the disc above its digits: the
  // disc is the first run of one colour along it that stands out from the
  // page (its middle gives its colour). A circle's chord there is three quarters of its height.
  const std::int64_t y = r.top + h / 6;
  std::int64_t start = r.left;
  while (start < r.right && std::abs(at(start, y) - page) <= kDiscContrast) ++start;
  if (start == r.right) return std::nullopt;
  std::int64_t end = start;
  while (end < r.right && std::abs(at(end, y) - page) > kDiscContrast) ++end;
  const int disc = at((start + end) / 2, y);
  const std::int64_t chord = end - start;
  if (chord * 5 < h * 3 || chord * 2 > h * 5) return std::nullopt;
  const std::int64_t reach = h / 8;  // from the chord out to the disc's sides
  PixelRect box{std::max(r.left, start - reach), r.top,
                std::min(r.right, end + reach), r.bottom};
  // At most a narrow symbol beside it, with its gap (a chevron): otherwise
  // the stretch holds more.
  if (((box.left - r.left) + (r.right - box.right)) * 2 > h * 3) return std::nullopt;
  // The corners of the box lie outside the disc, on the page; just inside
  // the middle of each side lies the disc, clear of the digits.
  const std::array<int, 4> corners{at(box.left, box.top), at(box.right - 1, box.top), at(box.left, box.bottom - 1),
                                   at(box.right - 1, box.bottom - 1)};
  const std::int64_t inset = std::max<std::int64_t>(1, h / 8);
  const std::int64_t midX = (box.left + box.right) / 2, midY = (box.top + box.bottom) / 2;
  const std::array<int, 4> sides{at(box.left + inset, midY), at(box.right - 1 - inset, midY),
                                 at(midX, box.top + inset), at(midX, box.bottom - 1 - inset)};
  for (int c : corners)
    if (std::abs(c - page) > kSameColour) return std::nullopt;
  for (int s : sides)
    if (std::abs(s - disc) > kSameColour) return std::nullopt;
  return box;
}

}  // namespace tapwright::ocr
