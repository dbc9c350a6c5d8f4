#include "platform/tesseract/row_of_glyphs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace tapwright::ocr {
namespace {

// A glyph's stretch is at most this many times as wide as high (an m, a W);
// a word is wider.
constexpr std::int64_t kGlyphWidthPerHeight = 2;
// A row needs this many glyph stretches; two lone marks side by side (a
// chevron and a count) are no row of letters.
constexpr std::size_t kSmallestRow = 3;

bool isGlyph(const PixelRect& r) { return r.width() <= r.height() * kGlyphWidthPerHeight; }

// Whether b stands in a's row: its letters share most of a's rows, and
// neither is more than twice as high as the other (a title's capital beside
// small print is no row).
bool sameRow(const PixelRect& a, const PixelRect& b) {
  const std::int64_t overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const std::int64_t lower = std::min(a.height(), b.height());
  const std::int64_t higher = std::max(a.height(), b.height());
  return overlap * 2 >= lower && higher <= lower * 2;
}

// The glyph stretches of stretch i's row, i among them; empty when i is no
// glyph or its row too short.
std::vector<std::size_t> rowOf(const std::vector<PixelRect>& stretches, std::size_t i) {
  if (!isGlyph(stretches[i])) return {};
  std::vector<std::size_t> row{i};
  for (std::size_t j = 0; j < stretches.size(); ++j)
    if (j != i && isGlyph(stretches[j]) && sameRow(stretches[i], stretches[j])) row.push_back(j);
  if (row.size() < kSmallestRow) return {};
  return row;
}

}  // namespace

std::vector<PixelRect> readingAreas(const std::vector<PixelRect>& stretches) {
  std::vector<PixelRect> areas = stretches;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const std::vector<std::size_t> row = rowOf(stretches, i);
    if (row.empty()) continue;
    PixelRect extent = stretches[i];
    for (std::size_t j : row) {
      extent.top = std::min(extent.top, stretches[j].top);
      extent.bottom = std::max(extent.bottom, stretches[j].bottom);
    }
    // A row more than twice the glyph's height reaches into other lines.
    if (extent.height() <= stretches[i].height() * 2) areas[i] = extent;
  }
  return areas;
}

std::vector<std::vector<std::size_t>> glyphRows(const std::vector<PixelRect>& stretches) {
  std::vector<std::vector<std::size_t>> rows;
  std::vector<bool> taken(stretches.size(), false);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    if (taken[i]) continue;
    std::vector<std::size_t> row = rowOf(stretches, i);
    std::erase_if(row, [&](std::size_t j) { return taken[j]; });
    if (row.size() < kSmallestRow) continue;
    std::sort(row.begin(), row.end(),
              [&](std::size_t a, std::size_t b) { return stretches[a].left < stretches[b].left; });
    for (std::size_t j : row) taken[j] = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<GlyphHeight> glyphHeights(const std::vector<PixelRect>& stretches) {
  // The tallest glyph stands at least this much above the shortest, or the
  // row may be all capitals (or all x-height letters) and tells nothing.
  constexpr double kRowContrast = 1.2;
  constexpr double kXHeight = 0.85, kFull = 0.9;
  std::vector<GlyphHeight> heights(stretches.size(), GlyphHeight::unknown);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const std::vector<std::size_t> row = rowOf(stretches, i);
    if (row.empty()) continue;
    // Descenders reach below it, but most letters stand on it.
    std::vector<std::int64_t> bottoms;
    for (std::size_t j : row) bottoms.push_back(stretches[j].bottom);
    std::nth_element(bottoms.begin(), bottoms.begin() + static_cast<std::ptrdiff_t>(bottoms.size() / 2),
                     bottoms.end());
    const std::int64_t baseline = bottoms[bottoms.size() / 2];
    std::int64_t tallest = 0, shortest = baseline;
    for (std::size_t j : row) {
      const std::int64_t rise = baseline - stretches[j].top;
      tallest = std::max(tallest, rise);
      shortest = std::min(shortest, rise);
    }
    if (shortest <= 0 || static_cast<double>(tallest) < kRowContrast * static_cast<double>(shortest))
      continue;
    const auto rise = static_cast<double>(baseline - stretches[i].top);
    if (rise <= kXHeight * static_cast<double>(tallest)) heights[i] = GlyphHeight::xHeight;
    if (rise >= kFull * static_cast<double>(tallest)) heights[i] = GlyphHeight::full;
  }
  return heights;
}

std::string withCaseOfHeight(const std::string& reading, GlyphHeight height) {
  if (reading.size() != 1 || height == GlyphHeight::unknown) return reading;
  const auto c = static_cast<unsigned char>(reading[0]);
  if (!std::strchr("cosuvwxz", std::tolower(c))) return reading;
  return std::string(1,
                     static_cast<char>(height == GlyphHeight::xHeight ? std::tolower(c) : std::toupper(c)));
}

}  // namespace tapwright::ocr
