// Lone letters in a row: the keys of a keyboard, a chart's day initials. Each
// is a stretch of its own, and read within its own height a lower-case w, o
// or s fills the line like its capital and is read as one. Read within the
// height of the whole row, with room above for the ascenders and below for
// the descenders of the letters beside it, it shows its case.
#pragma once

#include <vector>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

// The area each stretch is read in, one for each stretch in the same order:
// the stretch itself, or for a stretch about one glyph wide that stands in a
// row of at least three such stretches of like height, the stretch reaching
// from the highest top to the lowest bottom of that row.
std::vector<PixelRect> readingAreas(const std::vector<PixelRect>& stretches);

}  // namespace tapwright::ocr
