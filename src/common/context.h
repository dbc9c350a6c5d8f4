// The process-wide values and the platform, handed to every operation.
//
// Only the request loop touches the state, one request at a time, so it needs
// no locks (the pointer hold, which the ending of the process also touches,
// keeps its own); a test makes a fresh one per case.
#pragma once

#include <memory>
#include <string>

#include "common/pointer_hold.h"
#include "common/session_trace.h"
#include "platform/platform.h"

namespace tapwright {

class OperationWatch;

struct HelperState {
  std::string mirroringBundleId = "com.apple.ScreenContinuity";
  // Image pixels per window point of the last capture; 2.0 until the first.
  double lastScale = 2.0;
  // Whether a capture has set lastScale yet. Until one has, points are
  // converted with the scale a capture would use now, not with the 2.0 above.
  bool lastScaleMeasured = false;
  // May be null: events are then created without a source.
  std::unique_ptr<EventSource> eventSource;
  // The button and cursor a gesture holds; the thread that takes the ending
  // signals gives them back, so this one part has a lock of its own.
  std::shared_ptr<PointerHold> pointerHold = std::make_shared<PointerHold>();
  // Set by a front end that can cancel a running operation (common/
  // operation_watch.h); null for the line protocol.
  std::shared_ptr<OperationWatch> watch;
  // The session recorder (--trace), told what passes; null when none runs.
  SessionTrace* trace = nullptr;
};

struct Context {
  Platform& platform;
  HelperState& state;
};

}  // namespace tapwright
