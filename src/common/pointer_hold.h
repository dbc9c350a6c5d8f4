// What a gesture holds while it runs: the left button once it went down, and
// the cursor position it took from the user. Whatever way the process ends
// (a signal, the end of input) it gives both back, so that the user's next
// mouse move never reaches the phone as a drag.
//
// It is the one piece of input state another thread touches (the thread that
// takes the ending signals), so it keeps its own lock; every pointer event and
// cursor move of a gesture goes through it.
#pragma once

#include <mutex>
#include <optional>

#include "platform/geometry.h"
#include "platform/platform.h"

namespace tapwright {

class PointerHold {
 public:
  // Creates and posts one mouse event, flags set to none so that modifiers
  // the user holds do not ride along, and notes whether the button is down.
  // Posts nothing once the hold was let go for good.
  void post(Platform& platform, EventSource* source, MouseEventType type, Point at);
  // The cursor position to put back when the gesture ends, if it could be read.
  void takeCursor(Platform& platform);
  // Puts the cursor back where the gesture found it.
  void giveCursorBack(Platform& platform);
  // Releases the button at the last point it was at, if it is down.
  void releaseButton(Platform& platform, EventSource* source);
  // Releases the button at the last point it was at, puts the cursor back,
  // and lets no more pointer event through. Safe from any thread, any number
  // of times.
  void letGoForGood(Platform& platform, EventSource* source);

 private:
  void postLocked(Platform& platform, EventSource* source, MouseEventType type, Point at);

  std::mutex mutex_;
  bool stopped_ = false;
  bool buttonDown_ = false;
  Point last_;
  std::optional<Point> savedCursor_;
};

}  // namespace tapwright
