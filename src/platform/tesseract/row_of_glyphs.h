// Lone letters in a row: the keys of a keyboard, a chart's day initials. Each
// is a stretch of its own, and read within its own height a lower-case w, o
// or s fills the line like its capital and is read as one. Read within the
// height of the whole row, with room above for the ascenders and below for
// the descenders of the letters beside it, it shows its case; where the
// engine still takes it for its capital, its height against the row's
// tallest letters tells.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

// The area each stretch is read in, one for each stretch in the same order:
// the stretch itself, or for a stretch about one glyph wide that stands in a
// row of at least three such stretches of like height, the stretch reaching
// from the highest top to the lowest bottom of that row.
std::vector<PixelRect> readingAreas(const std::vector<PixelRect>& stretches);

// The rows of glyph stretches, each at least three stretches of like height
// ordered left to right, and each stretch in at most one row: the keys of a
// keyboard row, a chart's day initials. Indices into `stretches`.
std::vector<std::vector<std::size_t>> glyphRows(const std::vector<PixelRect>& stretches);

// How high each stretch rises above its row's baseline (the bottom most of
// the row's glyphs share), against the row's tallest glyph.
enum class GlyphHeight {
  unknown,  // not in a row of glyphs, or the row's glyphs are all of about one height
  xHeight,  // a lower-case letter without ascender: at most 85% of the tallest
  full,     // a capital's or an ascender's height: at least 90% of the tallest
};
std::vector<GlyphHeight> glyphHeights(const std::vector<PixelRect>& stretches);

// The reading of a lone letter whose two cases have one shape (c o s u v w x
// z), in the case its height shows; any other reading as it is.
std::string withCaseOfHeight(const std::string& reading, GlyphHeight height);

}  // namespace tapwright::ocr
