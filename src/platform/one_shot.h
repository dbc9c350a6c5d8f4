// The hand-over between a platform completion callback and the request thread
// that waits for it.
//
// Completion handlers (the shareable-content listing, a still capture, opening
// an app) run on whatever thread the framework picks, possibly before the
// request thread has started to wait, and possibly long after it has given
// up. The first outcome is the one that counts: a value, an error, or the end
// of the waiter's patience. Whatever a handler hands over after that is
// dropped at once, so a completion can never hand over twice or wake a later
// request.
//
// Make it with std::make_shared and let the handler hold its own reference:
// a handler that runs after the waiter has returned then still finds the shot
// alive, and touches nothing of the waiter's.
//
// A handler runs its body through complete(): an exception must never unwind
// out of a handler into the framework that called it (through ScreenCaptureKit
// or AppKit frames it ends the process), so whatever the body throws is handed
// to the waiter as the outcome and thrown again on the waiter's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/completion_timeout.h"
#include "platform/platform_error.h"

namespace tapwright {

template <typename T>
class OneShot {
 public:
  OneShot() = default;
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;

  // Hands the value over. False when an outcome was already handed over: the
  // value is then dropped (destroyed when this call returns).
  bool deliver(T value) { return settle(std::in_place_index<0>, std::move(value)); }

  // Hands the platform's description of its error over. False when an outcome
  // was already handed over.
  bool fail(std::string description) {
    return settle(std::in_place_index<1>, PlatformError(std::move(description)));
  }

  // Runs a completion handler's body, which hands the outcome over with
  // deliver() or fail(). Anything the body throws (building the value can run
  // out of memory, and so can describing an error) becomes the outcome if none
  // was handed over yet; the waiter then throws it. Never throws: should even
  // that hand-over fail, the waiter's limit still ends the wait.
  template <typename Body>
  void complete(Body&& body) noexcept {
    try {
      body(*this);
    } catch (...) {
      try {
        settle(std::in_place_index<3>, std::current_exception());
      } catch (...) {
      }
    }
  }

  // Blocks until an outcome has been handed over, then returns the value or
  // throws the error. Called once, by the one thread that waits.
  T wait() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return outcome_.has_value(); });
    return take();
  }

  // As wait(), but gives up after `limit`: throws CompletionTimeout, and from
  // then on the shot counts as settled, so a late value is dropped (and
  // released) by the handler that brings it.
  T waitFor(std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [this] { return outcome_.has_value(); })) {
      outcome_.emplace(std::in_place_index<2>, CompletionTimeout{});
    }
    return take();
  }

 private:
  template <std::size_t Index, typename Outcome>
  bool settle(std::in_place_index_t<Index> index, Outcome&& outcome) {
    // Notified under the lock: the waiter may destroy this object as soon as
    // it sees the outcome, so nothing may touch it after the lock is released.
    std::lock_guard lock(mutex_);
    if (outcome_) return false;
    outcome_.emplace(index, std::forward<Outcome>(outcome));
    arrived_.notify_one();
    return true;
  }

  // Called with the lock held, once an outcome is there.
  T take() {
    if (outcome_->index() == 1) throw std::get<1>(*outcome_);
    if (outcome_->index() == 2) throw std::get<2>(*outcome_);
    if (outcome_->index() == 3) std::rethrow_exception(std::get<3>(*outcome_));
    return std::move(std::get<0>(*outcome_));
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<std::variant<T, PlatformError, CompletionTimeout, std::exception_ptr>> outcome_;
};

}  // namespace tapwright
