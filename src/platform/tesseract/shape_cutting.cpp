#include "platform/tesseract/shape_cutting.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tapwright::ocr {
namespace {

// Neighbouring pixels of one piece differ by at most this much: the smooth
// shading of an icon's gradient stays within it, the antialiased edge
// between a letter and what it is drawn on does not.
constexpr int kFlatStep = 12;
// Pieces smaller than this (in pixels) say nothing about the text's size.
constexpr std::int64_t kSmallestPiece = 6;
// A solid shape holds a filled square at least this share of the text's
// height, and never less than this many pixels on a side.
constexpr double kSolidShare = 0.5;
constexpr std::int64_t kSmallestSolid = 4;
// The largest area taken apart, in pixels.
constexpr std::int64_t kLargestArea = 4'000'000;
// The tallest glyph (a capital, an ascender or descender) stands about this
// many times the height the pieces give for the text...
constexpr double kTallestGlyph = 1.3;
// ...and has at least this many pixels (a stray piece of a picture does not
// count).
constexpr int kSmallestGlyph = 20;
// A bar that is no letter stands this many times the text's height.
constexpr double kTallShare = 2.0;

struct Piece {
  std::vector<std::int64_t> pixels;  // x + y * page width
  PixelRect box;
};

// The side of the largest filled square inside the piece.
std::int64_t largestSquare(const Piece& piece, std::int64_t pageWidth) {
  const std::int64_t w = piece.box.width(), h = piece.box.height();
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(w * h), 0);
  for (std::int64_t p : piece.pixels)
    inside[static_cast<std::size_t>((p / pageWidth - piece.box.top) * w + (p % pageWidth - piece.box.left))] =
        1;
  std::vector<std::int64_t> previous(static_cast<std::size_t>(w), 0), current(previous.size(), 0);
  std::int64_t best = 0;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(x);
      if (!inside[static_cast<std::size_t>(y * w + x)]) {
        current[i] = 0;
        continue;
      }
      current[i] = x == 0 ? 1 : 1 + std::min({previous[i], previous[i - 1], current[i - 1]});
      best = std::max(best, current[i]);
    }
    std::swap(previous, current);
  }
  return best;
}

bool within(const PixelRect& inner, const PixelRect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// An app's icon: a square with rounded corners, filled out to near its
// corners (a disc, a badge's or an avatar's, is empty there, and a key of a
// keyboard is taller than wide).
bool isIconSquare(const Piece& piece, std::int64_t pageWidth) {
  const std::int64_t w = piece.box.width(), h = piece.box.height();
  if (std::abs(w - h) * 8 > std::max(w, h)) return false;
  const std::int64_t inset = std::max<std::int64_t>(1, w / 10);
  const std::int64_t corners[4][2] = {{piece.box.left + inset, piece.box.top + inset},
                                      {piece.box.right - 1 - inset, piece.box.top + inset},
                                      {piece.box.left + inset, piece.box.bottom - 1 - inset},
                                      {piece.box.right - 1 - inset, piece.box.bottom - 1 - inset}};
  int filled = 0;
  for (const auto& c : corners)
    filled +=
        std::find(piece.pixels.begin(), piece.pixels.end(), c[1] * pageWidth + c[0]) != piece.pixels.end();
  return filled == 4;
}

// The median grey of the area's outermost rows and columns, which lie
// mostly between its strokes: what the text is drawn on.
int medianOfEdges(std::span<const std::uint8_t> grey, std::int64_t pageWidth, const PixelRect& area) {
  std::array<std::uint32_t, 256> histogram{};
  std::uint32_t count = 0;
  auto add = [&](std::int64_t x, std::int64_t y) {
    ++histogram[grey[static_cast<std::size_t>(y * pageWidth + x)]];
    ++count;
  };
  for (std::int64_t x = area.left; x < area.right; ++x) add(x, area.top), add(x, area.bottom - 1);
  for (std::int64_t y = area.top; y < area.bottom; ++y) add(area.left, y), add(area.right - 1, y);
  std::uint32_t seen = 0;
  for (int value = 0; value < 256; ++value) {
    seen += histogram[static_cast<std::size_t>(value)];
    if (seen * 2 >= count) return value;
  }
  return 255;
}

// A filled rectangle standing whole on what is around it: a chart's bar, a
// colour swatch. A glyph's stroke can be a filled rectangle too (the stem of
// a bold 1), but only a part of the glyph, which goes on past the piece's
// box in the glyph's own grey.
bool isWholeBlock(const Piece& piece, std::span<const std::uint8_t> grey, std::int64_t pageWidth,
                  std::int64_t pageHeight) {
  constexpr double kFilled = 0.95;
  constexpr std::int64_t kOutside = 2;
  const PixelRect& box = piece.box;
  if (static_cast<double>(piece.pixels.size()) < kFilled * static_cast<double>(box.width() * box.height()))
    return false;
  const int inside = grey[static_cast<std::size_t>(piece.pixels[piece.pixels.size() / 2])];
  std::int64_t like = 0, around = 0;
  auto look = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight) return;
    ++around;
    like += std::abs(grey[static_cast<std::size_t>(y * pageWidth + x)] - inside) <= kFlatStep;
  };
  for (std::int64_t x = box.left; x < box.right; ++x) look(x, box.top - kOutside), look(x, box.bottom - 1 + kOutside);
  for (std::int64_t y = box.top; y < box.bottom; ++y) look(box.left - kOutside, y), look(box.right - 1 + kOutside, y);
  return around > 0 && like * 10 < around;
}

}  // namespace

ShapeCut cutShapes(StrokeMask& mask, std::span<const std::uint8_t> grey, const PixelRect& area) {
  const std::int64_t pageWidth = mask.width();
  const std::int64_t w = area.width(), h = area.height();
  // A stretch larger than a whole phone screen is a pattern a huge image
  // holds from edge to edge (its pieces could take many times the image's
  // memory), not a line of text beside an icon: it is left as it is.
  if (w <= 0 || h <= 0 || w * h > kLargestArea) return {};
  std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
  std::vector<Piece> pieces;
  std::vector<std::int64_t> stack;
  for (std::int64_t y0 = area.top; y0 < area.bottom; ++y0) {
    for (std::int64_t x0 = area.left; x0 < area.right; ++x0) {
      const auto start = static_cast<std::size_t>((y0 - area.top) * w + (x0 - area.left));
      if (seen[start] || !mask.at(x0, y0)) continue;
      seen[start] = 1;
      Piece piece;
      piece.box = PixelRect{x0, y0, x0 + 1, y0 + 1};
      stack.assign(1, y0 * pageWidth + x0);
      while (!stack.empty()) {
        const std::int64_t p = stack.back();
        stack.pop_back();
        piece.pixels.push_back(p);
        const std::int64_t x = p % pageWidth, y = p / pageWidth;
        piece.box.left = std::min(piece.box.left, x);
        piece.box.right = std::max(piece.box.right, x + 1);
        piece.box.top = std::min(piece.box.top, y);
        piece.box.bottom = std::max(piece.box.bottom, y + 1);
        const int value = grey[static_cast<std::size_t>(p)];
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t nx = x + dx, ny = y + dy;
            if (nx < area.left || ny < area.top || nx >= area.right || ny >= area.bottom) continue;
            const auto i = static_cast<std::size_t>((ny - area.top) * w + (nx - area.left));
            if (seen[i] || !mask.at(nx, ny)) continue;
            const std::int64_t q = ny * pageWidth + nx;
            if (std::abs(grey[static_cast<std::size_t>(q)] - value) > kFlatStep) continue;
            seen[i] = 1;
            stack.push_back(q);
          }
        }
      }
      if (static_cast<std::int64_t>(piece.pixels.size()) >= kSmallestPiece)
        pieces.push_back(std::move(piece));
    }
  }
  if (pieces.size() < 2) {
    // A stretch that is one piece and solid (an icon alone, a tab's symbol)
    // holds no text at all.
    if (pieces.size() == 1 &&
        largestSquare(pieces[0], pageWidth) >=
            std::max<std::int64_t>(kSmallestSolid * 2, pieces[0].box.height() * 2 / 3)) {
      for (std::int64_t p : pieces[0].pixels) mask.clear(p % pageWidth, p / pageWidth);
      return {true, 0};
    }
    return {false, pieces.empty() ? 0 : pieces[0].box.height()};
  }
  // The text's height: the height three quarters of the pieces stay within.
  // Letters come apart into many small pieces at their antialiased edges, so
  // the median would be far below the letters' height, and tall letters
  // (capitals, ascenders, descenders) would pass for bars.
  std::vector<std::int64_t> heights;
  for (const Piece& piece : pieces) heights.push_back(piece.box.height());
  const std::size_t quantile = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(quantile), heights.end());
  double text = static_cast<double>(heights[quantile]);
  // ...but never far below the tallest piece shaped like a glyph (neither a
  // bar nor a square, disc or wide blob, nor a whole block of a glyph's
  // proportions such as a chart's bar, nor of the background's grey, such
  // as the gap between two bars): over a busy picture the texture's many
  // small pieces would make a large title's digits pass for shapes.
  const int background = medianOfEdges(grey, pageWidth, area);
  for (const Piece& piece : pieces) {
    const std::int64_t w = piece.box.width(), h = piece.box.height();
    const bool glyphShaped = w * 10 >= h * 3 && w * 100 <= h * 85;
    if (glyphShaped && static_cast<int>(piece.pixels.size()) >= kSmallestGlyph &&
        std::abs(grey[static_cast<std::size_t>(piece.pixels.front())] - background) > kFlatStep &&
        !isWholeBlock(piece, grey, pageWidth, mask.height()))
      text = std::max(text, static_cast<double>(h) / kTallestGlyph);
  }
  std::vector<char> shape(pieces.size(), 0);
  std::vector<PixelRect> icons;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const bool tall = static_cast<double>(piece.box.height()) >= kTallShare * text;
    const std::int64_t solidSide =
        std::max<std::int64_t>(kSmallestSolid, static_cast<std::int64_t>(kSolidShare * text + 0.5));
    if (!tall && std::min(piece.box.width(), piece.box.height()) < solidSide) continue;
    if (!tall && largestSquare(piece, pageWidth) < solidSide) continue;
    shape[i] = 1;
    if (isIconSquare(piece, pageWidth)) icons.push_back(piece.box);
  }
  // What an icon holds is its symbol, not text.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    for (const PixelRect& icon : icons)
      if (!shape[i] && within(pieces[i].box, icon)) shape[i] = 1;
  bool cut = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!shape[i]) continue;
    for (std::int64_t p : pieces[i].pixels) mask.clear(p % pageWidth, p / pageWidth);
    cut = true;
  }
  return {cut, static_cast<std::int64_t>(text)};
}

}  // namespace tapwright::ocr
