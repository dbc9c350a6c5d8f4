// What a front end that can stop an operation midway (the MCP server, on a
// host's cancellation) hands to the core: a flag another thread may raise,
// and a hook that hears the operation's progress. The core looks at both at
// every wait, so an operation stops at its next wait and a host hears from it
// while it waits. Without a watch (the line protocol) every wait is one
// platform wait, as it always was.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

#include "common/context.h"

namespace tapwright {

// Thrown out of a wait once the operation was cancelled. Not an error with a
// message: nobody is told, the request simply has no answer. Deliberately not
// a std::exception, so that no handler of failures takes it for one.
struct OperationCancelled {};

class OperationWatch {
 public:
  // From any thread.
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // A new operation starts, not cancelled.
  void reset() { cancelled_.store(false, std::memory_order_relaxed); }

  // Heard on the operation's own thread at every wait, with the monotonic
  // time, and when a countable piece of work is done (`done` of `total`,
  // total 0 when unknown).
  std::function<void(std::chrono::nanoseconds now, std::size_t done, std::size_t total)> onProgress;

 private:
  std::atomic<bool> cancelled_{false};
};

// The longest single platform wait while a watch is set: a cancellation is
// seen within this time.
inline constexpr std::chrono::milliseconds kWatchedWaitSlice{50};

// Throws OperationCancelled when the operation was cancelled.
void checkCancelled(Context& context);
// Reports `done` of `total` to the watch, if there is one.
void reportProgress(Context& context, std::size_t done, std::size_t total);
// Waits with the platform's blocking sleep in watched slices; for a context
// with a watch only.
void watchedSleep(Context& context, std::chrono::microseconds duration);
// Waits `duration` with the platform's timed suspension: in one piece without
// a watch, in watched slices with one.
void watchedSuspend(Context& context, std::chrono::nanoseconds duration);

}  // namespace tapwright
