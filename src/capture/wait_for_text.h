// Waiting until a text shows in the iPhone Mirroring window: screenshot and
// recognition, again and again, until the text is there or the time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "capture/screenshot.h"
#include "capture/text_match.h"
#include "common/context.h"

namespace tapwright {

inline constexpr std::int64_t kWaitForTextDefaultMs = 10000;
inline constexpr std::int64_t kWaitForTextLongestMs = 60000;
// The pause between one look and the next. Recognition itself takes a good
// part of a second on a phone-sized window, so a shorter pause gains little.
inline constexpr std::chrono::milliseconds kWaitForTextPause{250};

struct FoundText {
  TextElement element;
  PixelPoint centre;
  std::int64_t waitedMs = 0;  // from the start of the wait to the look that found it
};

// Looks at once, then after each pause, until an element matches `text` (the
// rules of matchingElements, not exact) and returns the first match. A look
// still starts when the time is up, so a timeout of 0 looks exactly once. A
// failed screenshot or recognition ends the wait with that failure. Fails with
// a HelperError naming what the last look saw when the text does not appear,
// and for an empty text or a timeout outside 0 to kWaitForTextLongestMs.
FoundText waitForText(Context& context, std::string_view text, std::int64_t timeoutMs);

// The recognised elements of a fresh screenshot, and the screenshot itself.
struct ScreenText {
  Screenshot shot;
  std::vector<TextElement> elements;
};
ScreenText readScreen(Context& context);

// Fails with "\"text\" is empty." for an empty text: every label contains it.
void requireText(std::string_view text);

}  // namespace tapwright
