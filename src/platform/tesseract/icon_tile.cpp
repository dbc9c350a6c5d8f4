#include "platform/tesseract/icon_tile.h"

#include <algorithm>
#include <cstdlib>

namespace tapwright::ocr {
namespace {

// Neighbouring pixels of one tile differ by at most this much (an icon's
// gradient changes slowly; its antialiased edge does not).
constexpr int kSmoothStep = 12;
// The tile stands out from the page around it by at least this.
constexpr int kTileContrast = 40;

}  // namespace

bool standsOnAnIcon(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                    const PixelRect& word) {
  auto at = [&](std::int64_t x, std::int64_t y) {
    return static_cast<int>(grey[static_cast<std::size_t>(y * width + x)]);
  };
  const std::int64_t midY = (word.top + word.bottom) / 2;
  // Start just beside the ink, on the tile if there is one.
  const std::int64_t startLeft = word.left - 2, startRight = word.right + 1;
  if (startLeft < 1 || startRight >= width - 1 || midY < 1 || midY >= height - 1) return false;
  // Walks from a pixel while the grey changes smoothly; the last pixel of
  // the tile that way.
  auto walk = [&](std::int64_t x, std::int64_t y, std::int64_t dx, std::int64_t dy) {
    while (true) {
      const std::int64_t nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) return std::pair{x, y};
      if (std::abs(at(nx, ny) - at(x, y)) > kSmoothStep) return std::pair{x, y};
      x = nx;
      y = ny;
    }
  };
  const std::int64_t left = walk(startLeft, midY, -1, 0).first;
  const std::int64_t right = walk(startRight, midY, 1, 0).first + 1;
  const std::int64_t top = walk(startLeft, midY, 0, -1).second;
  const std::int64_t bottom = walk(startLeft, midY, 0, 1).second + 1;
  const std::int64_t w = right - left, h = bottom - top;
  // About square, icon-sized for the line, and holding the word clear of
  // its edges.
  if (std::abs(w - h) * 5 > std::max(w, h)) return false;
  if (h > word.height() * 2 || w < word.width() + 4) return false;
  // It stands out from what lies beyond its edges...
  if (left < 3 || right + 2 >= width || top < 3 || bottom + 2 >= height) return false;
  const int outside = at(left - 3, midY);
  if (std::abs(at(left, midY) - outside) <= kTileContrast) return false;
  if (std::abs(at(right + 2, midY) - outside) > kTileContrast) return false;
  // ...and is filled out to near the corners of the square it spans, unlike
  // a disc. (Its height is measured beside the symbol, off the middle, where
  // a disc is lower than wide: the square is centred on it.) The points
  // looked at lie a tenth of the side in from the corners: inside a tile's
  // rounding, and two pixels and more beyond a disc's antialiased edge, which
  // a point an eighth in still touched. A gradient may end near the page's
  // grey at one corner, so half the contrast says filled there.
  const std::int64_t squareTop = (top + bottom - w) / 2, squareBottom = squareTop + w;
  if (squareTop < 0 || squareBottom > height) return false;
  const std::int64_t inset = std::max<std::int64_t>(1, w / 10);
  const std::int64_t corners[4][2] = {{left + inset, squareTop + inset},
                                      {right - 1 - inset, squareTop + inset},
                                      {left + inset, squareBottom - 1 - inset},
                                      {right - 1 - inset, squareBottom - 1 - inset}};
  for (const auto& c : corners)
    if (std::abs(at(c[0], c[1]) - outside) <= kTileContrast / 2) return false;
  return true;
}

}  // namespace tapwright::ocr
