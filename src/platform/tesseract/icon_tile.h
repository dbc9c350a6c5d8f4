// App icons: a tile of its own colour, about square with rounded corners,
// standing out from the page, with a white symbol on it (a ring, a dot, a
// bar). The engine reads a ring as "O" and a dot as "o", with the confidence
// of a letter; the tile under it tells it is no letter.
#pragma once

#include <cstdint>
#include <span>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

// Whether the ink in `word` (a box of the page) stands on an app icon's
// tile: the grey around the ink reaches, without a step, to the edges of a
// tile about as high as wide and no more than twice the word's height, whose
// corners are filled (a disc's are not: a letter on an avatar's disc is an
// initial) and which stands out from what is around it.
bool standsOnAnIcon(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                    const PixelRect& word);

}  // namespace tapwright::ocr
