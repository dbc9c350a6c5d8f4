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
static_assert(kCGMouseButtonRight == 1 && kCGMouseButtonCenter == 2);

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
  // For mouse and keyboard events alike: a new event may carry the modifier
  // flags its source's state holds (a key the user is holding), and a
  // Command or Option on a click would make it another gesture.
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

bool MacPlatform::postKeyDownTo(Event& event, std::int32_t) {
  // Quartz cannot look at the front-most app and post in one step, and
  // CGEventPostToPid would bypass the focus the user sees; the core looked
  // right before this call, which is as near as the system allows.
  postEvent(event);
  return true;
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
  // The result is not needed: a cursor that could not be put back stays where
  // it is. Nothing else is called. The mouse and the cursor are never
  // disconnected here, and the call that reconnects them works, by Apple's
  // Quartz Display Services guide, only for the app in the foreground, which
  // this process never is. Whether the user's own mouse is held back after
  // our events is a property of the event source (its local-events
  // suppression), which is left at the system's default: no suppression.
  inAutoreleasePool([&] { CGWarpMouseCursorPosition(CGPoint{to.x, to.y}); });
}

bool MacPlatform::anyMouseButtonDown() {
  return inAutoreleasePool([] {
    // The hardware's state, the user's hand included; every button the
    // system numbers (left 0, right 1, centre 2, others up to 31), since a
    // held one of any kind means the user is in the middle of something.
    for (std::uint32_t button = 0; button < 32; ++button) {
      if (CGEventSourceButtonState(kCGEventSourceStateHIDSystemState, static_cast<CGMouseButton>(button)))
        return true;
    }
    return false;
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
