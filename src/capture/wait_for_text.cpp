#include "capture/wait_for_text.h"

#include <algorithm>
#include <string>

#include "capture/recognize_text.h"
#include "common/helper_error.h"
#include "common/operation_watch.h"

namespace tapwright {

void requireText(std::string_view text) {
  if (text.empty()) throw HelperError("\"text\" is empty.");
}

ScreenText readScreen(Context& context) {
  ScreenText screen;
  screen.shot = screenshot(context);
  screen.elements = recognizeText(context, screen.shot.png);
  return screen;
}

FoundText waitForText(Context& context, std::string_view text, std::int64_t timeoutMs) {
  requireText(text);
  if (timeoutMs < 0 || timeoutMs > kWaitForTextLongestMs)
    throw HelperError("\"timeout_ms\" must be from 0 to " + std::to_string(kWaitForTextLongestMs) + ".");
  Platform& platform = context.platform;
  const auto start = platform.monotonicTime();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto lookStart = platform.monotonicTime();
    std::vector<TextElement> elements = readScreen(context).elements;
    checkCancelled(context);
    std::vector<TextElement> matches = matchingElements(elements, text, false);
    if (!matches.empty()) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(lookStart - start);
      return FoundText{matches.front(), centreOf(matches.front()), waited.count()};
    }
    const auto now = platform.monotonicTime();
    if (now >= deadline) {
      throw HelperError("\"" + std::string(text) + "\" did not appear within " + std::to_string(timeoutMs) +
                        " ms; the screen shows " + describeScreen(elements) + ".");
    }
    watchedSuspend(context, std::min<std::chrono::nanoseconds>(kWaitForTextPause, deadline - now));
  }
}

}  // namespace tapwright
