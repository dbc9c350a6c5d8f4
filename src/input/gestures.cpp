#include "input/gestures.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/helper_error.h"
#include "input/gesture_clock.h"
#include "input/pointer_events.h"
#include "input/prepare_input.h"
#include "input/press_inside.h"

namespace tapwright {
namespace {

constexpr double kAfterMoveMs = 30;
constexpr double kTapPressMs = 60;
constexpr double kAfterReleaseMs = 30;
constexpr double kMinimumHoldMs = 40;
constexpr double kStepMs = 16;
constexpr std::int64_t kMinimumSteps = 8;
// 2^63 steps of 16 ms: the first duration whose step count overflows.
constexpr double kLongestDurationMs = 147573952589676412928.0;
// 2^32 microseconds: the first hold that one platform sleep cannot express.
constexpr double kFirstHoldTooLongMicroseconds = 4294967296.0;

}  // namespace

std::optional<std::int64_t> dragStepCount(double durationMs) {
  double steps = durationMs / kStepMs;
  // Written so that negative durations of any size, and NaN, give the minimum.
  if (!(steps >= kMinimumSteps + 1)) return kMinimumSteps;
  if (!(durationMs < kLongestDurationMs)) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(steps));
}

void tap(Context& context, double x, double y) {
  MirroringWindow window = prepareInput(context);
  double scale = pointScale(context, window);
  Point p = toScreenPoint(x, y, window, scale);
  requirePressInside(p, x, y, window, scale);
  requirePressReachesWindow(context, p, x, y, window);
  withCursorRestored(context, [&] {
    GestureClock clock(context);
    post(context, MouseEventType::MouseMoved, p);
    clock.wait(kAfterMoveMs);
    post(context, MouseEventType::LeftMouseDown, p);
    clock.wait(kTapPressMs);
    post(context, MouseEventType::LeftMouseUp, p);
    clock.wait(kAfterReleaseMs);
  });
}

void drag(Context& context, Point from, Point to, double durationMs, double holdMs) {
  // Both refusals come before the permission check so that a request that can
  // never run changes nothing, not even which app is in front.
  double hold = holdMs >= kMinimumHoldMs ? holdMs : kMinimumHoldMs;
  if (!(std::trunc(hold * 1000) < kFirstHoldTooLongMicroseconds)) throw HelperError(kHoldTooLongMessage);
  std::optional<std::int64_t> steps = dragStepCount(durationMs);
  if (!steps) throw HelperError(kSwipeTooLongMessage);

  MirroringWindow window = prepareInput(context);
  double scale = pointScale(context, window);
  Point s = toScreenPoint(from.x, from.y, window, scale);
  Point e = toScreenPoint(to.x, to.y, window, scale);
  // Only the press must land in the window: the window that got it keeps the
  // drag wherever the pointer goes, so a swipe may end outside.
  requirePressInside(s, from.x, from.y, window, scale);
  requirePressReachesWindow(context, s, from.x, from.y, window);
  std::int64_t n = *steps;
  double stepWaitMs = durationMs / static_cast<double>(n);
  withCursorRestored(context, [&] {
    GestureClock clock(context);
    post(context, MouseEventType::MouseMoved, s);
    clock.wait(kAfterMoveMs);
    post(context, MouseEventType::LeftMouseDown, s);
    clock.wait(hold);
    for (std::int64_t i = 1; i <= n; ++i) {
      double t = static_cast<double>(i) / static_cast<double>(n);
      post(context, MouseEventType::LeftMouseDragged, {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t});
      clock.wait(stepWaitMs);
    }
    post(context, MouseEventType::LeftMouseUp, e);
    clock.wait(kAfterReleaseMs);
  });
}

}  // namespace tapwright
