// Tapping a text by name: screenshot, recognition, then a tap at the centre of
// the matching element, in the pixels of that screenshot.
#pragma once

#include <cstdint>
#include <string_view>

#include "capture/text_match.h"
#include "common/context.h"

namespace tapwright {

struct TappedText {
  TextElement element;
  PixelPoint centre;
};

// Taps the `occurrence`-th element (from 1) of matchingElements(`text`,
// `exact`). Every check is made before the tap: an empty text, an occurrence
// below 1, and a screen without that many matches fail with a HelperError that
// names what the screen shows; then the tap's own checks apply.
TappedText tapText(Context& context, std::string_view text, std::int64_t occurrence, bool exact);

}  // namespace tapwright
