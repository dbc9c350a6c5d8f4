#include "common/pointer_hold.h"

namespace tapwright {

void PointerHold::postLocked(Platform& platform, EventSource* source, MouseEventType type, Point at) {
  auto event = platform.createMouseEvent(source, type, at);
  if (event) {
    platform.setFlags(*event, 0);
    platform.postEvent(*event);
  }
  // Counted as sent even when the platform made no event: a release that
  // comes without a press does no harm, a press left behind does.
  if (type == MouseEventType::LeftMouseDown) buttonDown_ = true;
  if (type == MouseEventType::LeftMouseUp) buttonDown_ = false;
  last_ = at;
}

void PointerHold::post(Platform& platform, EventSource* source, MouseEventType type, Point at) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  postLocked(platform, source, type, at);
}

void PointerHold::takeCursor(Platform& platform) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  savedCursor_.reset();
  if (auto cursor = platform.createCursorEvent()) savedCursor_ = platform.eventLocation(*cursor);
}

void PointerHold::giveCursorBack(Platform& platform) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  if (savedCursor_) platform.warpCursor(*savedCursor_);
  savedCursor_.reset();
}

void PointerHold::releaseButton(Platform& platform, EventSource* source) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !buttonDown_) return;
  postLocked(platform, source, MouseEventType::LeftMouseUp, last_);
}

void PointerHold::letGoForGood(Platform& platform, EventSource* source) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  if (buttonDown_) postLocked(platform, source, MouseEventType::LeftMouseUp, last_);
  if (savedCursor_) platform.warpCursor(*savedCursor_);
  savedCursor_.reset();
  stopped_ = true;
}

}  // namespace tapwright
