#include "platform/tesseract/symbol_shapes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace tapwright::ocr {
namespace {

// How far from the paper a pixel is ink: the grey of a coloured icon on a
// light or dark page is, the antialiased fringe of a glyph mostly is not.
constexpr int kInkContrast = 48;
// A symbol is solid: the share of its box its ink fills. A disc fills 0.79
// of its box, a bar nearly all; a letter's strokes, even bold, fill far less
// (an O 0.4, a bold 8 0.6).
constexpr double kSolid = 0.7;

struct Piece {
  std::int64_t left = 0, right = 0, top = 0, bottom = 0, ink = 0;
  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  double fill() const { return static_cast<double>(ink) / static_cast<double>(width() * height()); }
};

std::uint8_t paperGrey(const LineImage& line) {
  std::array<std::int64_t, 256> counts{};
  for (std::uint8_t p : line.pixels) ++counts[p];
  return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// The runs of columns holding ink that reach into [left, right), each whole.
std::vector<Piece> piecesUnder(const LineImage& line, std::int64_t left, std::int64_t right) {
  const int paper = paperGrey(line);
  auto ink = [&](std::int64_t x, std::int64_t y) {
    return std::abs(static_cast<int>(line.pixels[static_cast<std::size_t>(y * line.width + x)]) - paper) >
           kInkContrast;
  };
  auto columnInk = [&](std::int64_t x) {
    for (std::int64_t y = 0; y < line.height; ++y)
      if (ink(x, y)) return true;
    return false;
  };
  left = std::clamp<std::int64_t>(left, 0, line.width);
  right = std::clamp<std::int64_t>(right, left, line.width);
  while (left > 0 && columnInk(left) && columnInk(left - 1)) --left;
  while (right < line.width && right > 0 && columnInk(right - 1) && columnInk(right)) ++right;
  std::vector<Piece> pieces;
  for (std::int64_t x = left; x < right; ++x) {
    std::int64_t top = line.height, bottom = 0, count = 0;
    for (std::int64_t y = 0; y < line.height; ++y) {
      if (!ink(x, y)) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
      ++count;
    }
    if (count == 0) continue;
    if (pieces.empty() || pieces.back().right != x) pieces.push_back(Piece{x, x, top, bottom, 0});
    Piece& p = pieces.back();
    p.right = x + 1;
    p.top = std::min(p.top, top);
    p.bottom = std::max(p.bottom, bottom);
    p.ink += count;
  }
  return pieces;
}

// Three or more solid upright bars standing on one line, each taller than
// the one before it.
bool risingBars(const std::vector<Piece>& pieces) {
  if (pieces.size() < 3) return false;
  std::int64_t tallest = 0;
  for (const Piece& p : pieces) tallest = std::max(tallest, p.height());
  const std::int64_t slack = std::max<std::int64_t>(2, tallest / 6);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.fill() < kSolid || p.height() < p.width()) return false;
    if (std::abs(p.bottom - pieces[0].bottom) > slack) return false;
    if (i > 0 && p.height() <= pieces[i - 1].height()) return false;
  }
  return true;
}

// A solid piece about as wide as high and at least half as high as the text.
bool solidBlob(const Piece& p, std::int64_t textHeight) {
  const double aspect = static_cast<double>(p.width()) / static_cast<double>(p.height());
  return p.fill() >= kSolid && aspect >= 0.6 && aspect <= 1.7 && p.height() * 2 >= textHeight;
}

}  // namespace

bool isSymbolNotText(const LineImage& line, std::int64_t left, std::int64_t right) {
  if (line.width <= 0 || line.height <= 0) return false;
  const std::vector<Piece> pieces = piecesUnder(line, left, right);
  if (pieces.empty()) return false;
  if (risingBars(pieces)) return true;
  return std::all_of(pieces.begin(), pieces.end(), [&](const Piece& p) { return solidBlob(p, line.textHeight); });
}

}  // namespace tapwright::ocr
