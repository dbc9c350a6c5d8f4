// Badges: a small disc (or a pill, for two or three digits) of one colour
// standing on a page of another, the count it holds drawn in a third. The
// line model reads a lone digit on a disc poorly ("6" for 3, "O" for 12);
// read with the digits alone allowed, it comes out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {

// The badge that makes up a stretch of the page, with at most a narrow
// symbol beside it (a chevron): its box, or nullopt when the stretch is not
// such a badge.
std::optional<PixelRect> badgeIn(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                                 const PixelRect& stretch);

}  // namespace tapwright::ocr
