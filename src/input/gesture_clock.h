// The waits of a gesture as deadlines from its start. Each wait ends where the
// sum of the waits before it says, not a fixed time after the event before
// it: posting an event, and a busy machine, take time that a plain sleep would
// add on top, and a fling would become a slow drag.
#pragma once

#include <chrono>

#include "common/context.h"

namespace tapwright {

class GestureClock {
 public:
  // The gesture starts now.
  explicit GestureClock(Context& context);
  // Moves the deadline `ms` milliseconds on (truncated to whole microseconds,
  // negative and NaN as 0, as a single wait would be) and sleeps until it: less
  // than `ms` when the work since the last deadline took time, not at all when
  // it is already past.
  void wait(double ms);

 private:
  Context& context_;
  std::chrono::nanoseconds due_;
};

}  // namespace tapwright
