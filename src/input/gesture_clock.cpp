#include "input/gesture_clock.h"

#include <cmath>

#include "input/pointer_events.h"

namespace tapwright {

GestureClock::GestureClock(Context& context) : context_(context), due_(context.platform.monotonicTime()) {}

void GestureClock::wait(double ms) {
  if (!(ms > 0)) ms = 0;
  // Waits within a gesture are bounded by its checks (a hold under 2^32
  // microseconds, steps of about 16 ms), so nanoseconds in 64 bits hold them.
  due_ += std::chrono::microseconds(static_cast<std::int64_t>(std::trunc(ms * 1000)));
  auto left = due_ - context_.platform.monotonicTime();
  if (left < std::chrono::nanoseconds::zero()) left = std::chrono::nanoseconds::zero();
  sleepMs(context_, std::chrono::duration<double, std::milli>(
                        std::chrono::duration_cast<std::chrono::microseconds>(left))
                        .count());
}

}  // namespace tapwright
