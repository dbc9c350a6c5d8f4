#include "input/pointer_events.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "capture/screenshot.h"

namespace tapwright {

double pointScale(Context& context, const MirroringWindow& window) {
  if (context.state.lastScaleMeasured) return context.state.lastScale;
  return captureScale(context.platform, window.frame);
}

Point toScreenPoint(double x, double y, const MirroringWindow& in, double scale) {
  return Point{minX(in.frame) + x / scale, minY(in.frame) + y / scale};
}

void post(Context& context, MouseEventType type, Point at) {
  auto event = context.platform.createMouseEvent(context.state.eventSource.get(), type, at);
  if (event) context.platform.postEvent(*event);
}

void withCursorRestored(Context& context, const std::function<void()>& body) {
  std::optional<Point> saved;
  if (auto cursor = context.platform.createCursorEvent()) saved = context.platform.eventLocation(*cursor);
  body();
  if (saved) context.platform.warpCursor(*saved);
}

void sleepMs(Context& context, double ms) {
  // `!(ms > 0)` also catches NaN, which would otherwise reach the conversion.
  if (!(ms > 0)) ms = 0;
  double microseconds = std::trunc(ms * 1000);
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
