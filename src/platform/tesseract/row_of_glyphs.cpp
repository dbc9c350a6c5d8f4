#include "platform/tesseract/row_of_glyphs.h"

#include <algorithm>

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

}  // namespace

std::vector<PixelRect> readingAreas(const std::vector<PixelRect>& stretches) {
  std::vector<PixelRect> areas = stretches;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const PixelRect& glyph = stretches[i];
    if (!isGlyph(glyph)) continue;
    std::size_t members = 1;
    PixelRect row = glyph;
    for (std::size_t j = 0; j < stretches.size(); ++j) {
      const PixelRect& other = stretches[j];
      if (j == i || !isGlyph(other) || !sameRow(glyph, other)) continue;
      ++members;
      row.top = std::min(row.top, other.top);
      row.bottom = std::max(row.bottom, other.bottom);
    }
    // A row more than twice the glyph's height reaches into other lines.
    if (members >= kSmallestRow && row.height() <= glyph.height() * 2) areas[i] = row;
  }
  return areas;
}

}  // namespace tapwright::ocr
