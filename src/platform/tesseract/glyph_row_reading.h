// The lone letters of a row (a keyboard's keys) read side by side. Alone, a
// lower-case w, s, x or v fills its line like its capital, and a bare l or i
// is a bar: the engine doubts its case ("xX" at 26%) or reads a bracket. Cut
// out of the page at the row's height and set one beside the other at a
// letter's spacing, they make a line the engine reads in context, the case
// of each shown by its neighbours' heights ("zxcvbnm" at 92%).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/tesseract/line_image.h"
#include "platform/tesseract/line_reading.h"
#include "platform/tesseract/tesseract_engine.h"
#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

// A row's glyphs set side by side: the image, and the columns of it that
// belong to each glyph (touching, left to right, together its whole width).
struct GlyphRowImage {
  LineImage image;
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
};

// Sets the glyphs side by side, `gap` columns of each piece's own ground
// between one glyph's ink and the next; each piece is one glyph's prepared
// line, all of one height, `glyphs` the columns of each piece its glyph
// spans. The first piece keeps its margin on the left, the last on the
// right. Empty (no pieces, or pieces of different heights): an image of no
// width.
GlyphRowImage composeGlyphRow(const std::vector<LineImage>& pieces,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& glyphs,
                              std::int64_t gap);

// Reads the glyph stretches of one row (indices into `stretches`, left to
// right, as glyphRows gives them) side by side: for each, in the row's
// order, the letter or digit read in its place with its confidence (0 to 1),
// or nullopt where nothing was read surely enough to count.
std::vector<std::optional<LineReading>> readGlyphRow(Engine& engine, std::span<const std::uint8_t> grey,
                                                     std::int64_t width, std::int64_t height,
                                                     const StrokeMask& strokes,
                                                     const std::vector<PixelRect>& stretches,
                                                     const std::vector<std::size_t>& row);

}  // namespace tapwright::ocr
