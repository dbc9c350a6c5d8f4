#include "input/pointer_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "capture/screenshot.h"
#include "common/operation_watch.h"

namespace tapwright {

double pointScale(Context& context, const MirroringWindow& window) {
  double scale = context.state.lastScaleMeasured ? context.state.lastScale
                                                 : captureScale(context.platform, window.frame);
  // Every gesture asks for its scale once, before its first event.
  if (context.state.trace) context.state.trace->gestureMapped(window.frame, scale);
  return scale;
}

Point toScreenPoint(double x, double y, const MirroringWindow& in, double scale) {
  return Point{minX(in.frame) + x / scale, minY(in.frame) + y / scale};
}

void post(Context& context, MouseEventType type, Point at) {
  context.state.pointerHold->post(context.platform, context.state.eventSource.get(), type, at);
  if (context.state.trace) context.state.trace->pointerPosted(type, at);
}

void withCursorRestored(Context& context, const std::function<void()>& body) {
  PointerHold& hold = *context.state.pointerHold;
  hold.takeCursor(context.platform);
  try {
    body();
  } catch (...) {
    // Stopped midway (a cancelled long press): the button comes up where it
    // is, at once, and the cursor goes back.
    hold.releaseButton(context.platform, context.state.eventSource.get());
    hold.giveCursorBack(context.platform);
    throw;
  }
  hold.giveCursorBack(context.platform);
}

void releaseHeldInput(Context& context) {
  context.state.pointerHold->letGoForGood(context.platform, context.state.eventSource.get());
}

void sleepMs(Context& context, double ms) {
  // `!(ms > 0)` also catches NaN, which would otherwise reach the conversion.
  if (!(ms > 0)) ms = 0;
  double microseconds = std::trunc(ms * 1000);
  if (context.state.watch) {
    // Watched waits are those of a front end that bounds them (seconds at
    // most), far inside the range of 64-bit microseconds.
    watchedSleep(context, std::chrono::microseconds(static_cast<std::int64_t>(
                              std::min(microseconds, 9.2e18))));
    return;
  }
  constexpr double kLongestSleep = std::numeric_limits<std::uint32_t>::max();
  // The callers keep their waits within one sleep; a longer one is still
  // honoured, in pieces, rather than wrapped around.
  while (microseconds > kLongestSleep) {
    context.platform.sleepMicroseconds(std::numeric_limits<std::uint32_t>::max());
    microseconds -= kLongestSleep;
  }
  context.platform.sleepMicroseconds(static_cast<std::uint32_t>(microseconds));
}

}  // namespace tapwright
