// Quartz Event Services: the event source, mouse and keyboard events, the
// cursor, and the waits between events.
#include "platform/macos/mac_platform.h"

#import <CoreGraphics/CoreGraphics.h>

#include <unistd.h>

#include <thread>

namespace tapwright::macos {
namespace {

static_assert(static_cast<std::uint32_t>(MouseEventType::LeftMouseDown) == kCGEventLeftMouseDown);
static_assert(static_cast<std::uint32_t>(MouseEventType::LeftMouseUp) == kCGEventLeftMouseUp);
static_assert(static_cast<std::uint32_t>(MouseEventType::MouseMoved) == kCGEventMouseMoved);
static_assert(static_cast<std::uint32_t>(MouseEventType::LeftMouseDragged) == kCGEventLeftMouseDragged);
static_assert(kEventFlagMaskCommand == kCGEventFlagMaskCommand);
static_assert(kCGEventFlagMaskCommand == 0x100000);
static_assert(kCGEventSourceStateHIDSystemState == 1);
static_assert(kCGHIDEventTap == 0);
static_assert(kCGMouseButtonLeft == 0);

CGEventSourceRef sourceRef(EventSource *source) {
  auto mac = dynamic_cast<MacEventSource *>(source);
  return mac ? mac->ref() : nullptr;
}

CGEventRef eventRef(Event& event) {
  auto mac = dynamic_cast<MacEvent *>(&event);
  return mac ? mac->ref() : nullptr;
}

std::unique_ptr<Event> own(CGEventRef event) {
  if (!event) return nullptr;
  return std::make_unique<MacEvent>(event);
}

}  // namespace

std::unique_ptr<EventSource> MacPlatform::createEventSource() {
  return inAutoreleasePool([]() -> std::unique_ptr<EventSource> {
    CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateHIDSystemState);
    if (!source) return nullptr;
    return std::make_unique<MacEventSource>(source);
  });
}

std::unique_ptr<Event> MacPlatform::createMouseEvent(EventSource *source, MouseEventType type, Point at) {
  return inAutoreleasePool([&] {
    return own(CGEventCreateMouseEvent(sourceRef(source), static_cast<CGEventType>(type), CGPoint{at.x, at.y},
                                       kCGMouseButtonLeft));
  });
}

std::unique_ptr<Event> MacPlatform::createKeyboardEvent(EventSource *source, std::uint16_t virtualKey,
                                                        bool keyDown) {
  return inAutoreleasePool(
      [&] { return own(CGEventCreateKeyboardEvent(sourceRef(source), static_cast<CGKeyCode>(virtualKey), keyDown)); });
}

void MacPlatform::setFlags(Event& event, std::uint64_t flags) {
  inAutoreleasePool([&] { CGEventSetFlags(eventRef(event), static_cast<CGEventFlags>(flags)); });
}

void MacPlatform::setUnicodeString(Event& event, std::u16string_view text) {
  inAutoreleasePool([&] {
    // UniChar and char16_t are both UTF-16 code units.
    CGEventKeyboardSetUnicodeString(eventRef(event), static_cast<UniCharCount>(text.size()),
                                    reinterpret_cast<const UniChar *>(text.data()));
  });
}

void MacPlatform::postEvent(Event& event) {
  inAutoreleasePool([&] { CGEventPost(kCGHIDEventTap, eventRef(event)); });
}

std::unique_ptr<Event> MacPlatform::createCursorEvent() {
  return inAutoreleasePool([] { return own(CGEventCreate(nullptr)); });
}

Point MacPlatform::eventLocation(Event& event) {
  return inAutoreleasePool([&] {
    CGPoint location = CGEventGetLocation(eventRef(event));
    return Point{location.x, location.y};
  });
}

void MacPlatform::warpCursor(Point to) {
  // The results are not needed: a cursor that could not be put back stays
  // where it is. A warp leaves the user's mouse disconnected from the cursor
  // for about a quarter of a second; reconnecting them at once gives the
  // user the mouse back as soon as the gesture is over. We never disconnect
  // them ourselves, so this changes nothing else.
  inAutoreleasePool([&] {
    CGWarpMouseCursorPosition(CGPoint{to.x, to.y});
    CGAssociateMouseAndMouseCursorPosition(true);
  });
}

void MacPlatform::sleepMicroseconds(std::uint32_t microseconds) { usleep(microseconds); }

void MacPlatform::suspend(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

bool MacPlatform::keyboardHeldElsewhere() {
  // Another app's secure event input (a password field, a terminal's Secure
  // Keyboard Entry) keeps keystrokes from event taps and other processes that
  // watch the keyboard; it does not send the keys we post anywhere but to the
  // front-most app, which the core checks before every character. Refusing
  // whenever IsSecureEventInputEnabled() is true would stop typing for as
  // long as any app in the background leaves it on, and would add nothing.
  return false;
}

bool MacPlatform::prepareText(std::u16string_view) {
  // The text rides on the event itself (CGEventKeyboardSetUnicodeString):
  // no key has to be found or bound for it.
  return true;
}

void MacPlatform::finishInput() {
  // Quartz events change nothing that outlives them: each carries its own
  // text and flags.
}

}  // namespace tapwright::macos
