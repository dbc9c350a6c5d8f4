// Synthetic input through XTest, the cursor, and the waits between events.
#include <time.h>

#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {
namespace {
class X11EventSource : public EventSource {};
}  // namespace

std::unique_ptr<EventSource> X11Platform::createEventSource() { return std::make_unique<X11EventSource>(); }
std::unique_ptr<Event> X11Platform::createMouseEvent(EventSource*, MouseEventType, Point) { return nullptr; }
std::unique_ptr<Event> X11Platform::createKeyboardEvent(EventSource*, std::uint16_t, bool) { return nullptr; }
void X11Platform::setFlags(Event&, std::uint64_t) {}
void X11Platform::setUnicodeString(Event&, std::u16string_view) {}
void X11Platform::postEvent(Event&) {}
std::unique_ptr<Event> X11Platform::createCursorEvent() { return nullptr; }
Point X11Platform::eventLocation(Event&) { return {}; }
void X11Platform::warpCursor(Point) {}

void X11Platform::sleepMicroseconds(std::uint32_t microseconds) {
  timespec wait{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void X11Platform::suspend(std::chrono::nanoseconds duration) {
  timespec wait{static_cast<time_t>(duration.count() / 1000000000), static_cast<long>(duration.count() % 1000000000)};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace tapwright::x11
