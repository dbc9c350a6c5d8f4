#include "common/operation_watch.h"

#include <algorithm>
#include <cstdint>

namespace tapwright {
namespace {

void tick(Context& context, std::size_t done, std::size_t total) {
  OperationWatch* watch = context.state.watch.get();
  if (!watch) return;
  if (watch->cancelled()) throw OperationCancelled{};
  if (watch->onProgress) watch->onProgress(context.platform.monotonicTime(), done, total);
}

// Waits `total` in slices no longer than the watch allows, looking at the
// watch before each and after the last.
template <typename Wait>
void sliced(Context& context, std::chrono::nanoseconds total, Wait&& wait) {
  const std::chrono::nanoseconds slice = kWatchedWaitSlice;
  do {
    tick(context, 0, 0);
    auto piece = std::min(total, slice);
    wait(piece);
    total -= piece;
  } while (total > std::chrono::nanoseconds::zero());
  if (context.state.watch->cancelled()) throw OperationCancelled{};
}

}  // namespace

void checkCancelled(Context& context) {
  if (context.state.watch && context.state.watch->cancelled()) throw OperationCancelled{};
}

void reportProgress(Context& context, std::size_t done, std::size_t total) { tick(context, done, total); }

void watchedSleep(Context& context, std::chrono::microseconds duration) {
  sliced(context, duration, [&](std::chrono::nanoseconds piece) {
    context.platform.sleepMicroseconds(
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(piece).count()));
  });
}

void watchedSuspend(Context& context, std::chrono::nanoseconds duration) {
  if (!context.state.watch) {
    context.platform.suspend(duration);
    return;
  }
  sliced(context, duration, [&](std::chrono::nanoseconds piece) { context.platform.suspend(piece); });
}

}  // namespace tapwright
