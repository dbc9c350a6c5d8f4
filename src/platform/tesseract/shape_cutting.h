// Solid shapes among the strokes of a stretch of text: icons, avatars, discs,
// colour bars, thumbnails and chart bars that stand in a line of text, or
// between two lines, and would otherwise be read with it (as letters) or join
// two lines into one stretch that reads as nothing.
#pragma once

#include <cstdint>
#include <span>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

struct ShapeCut {
  bool cut = false;             // whether any shape was cleared
  std::int64_t textHeight = 0;  // the text's height as the pieces tell it; 0 when none
};

// Finds the shapes among the strokes inside `area` and clears them from the
// mask. The strokes are taken apart into flat
// pieces (stroke pixels joined to a neighbour of about the same grey), and
// the height that three quarters of them stay within stands for the size of
// the text. A piece is
// a shape when it is solid (it holds a filled square at least half that
// height on a side: no glyph's stem is that thick for its height) or a bar
// standing at least twice that height.
ShapeCut cutShapes(StrokeMask& mask, std::span<const std::uint8_t> grey, const PixelRect& area);

}  // namespace tapwright::ocr
