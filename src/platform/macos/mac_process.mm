// The application object and the run loop, running applications, the window
// list, activation and the permission probes.
#include "platform/macos/mac_platform.h"

#import <ApplicationServices/ApplicationServices.h>
#import <CoreGraphics/CoreGraphics.h>

#include <limits>
#include <variant>
#include <vector>

namespace tapwright {

std::unique_ptr<Platform> createPlatform() { return std::make_unique<macos::MacPlatform>(); }

namespace macos {
namespace {

static_assert((kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements) == 17);
static_assert(kCGNullWindowID == 0);
static_assert(NSApplicationActivationPolicyProhibited == 2);
static_assert(NSActivityUserInitiatedAllowingIdleSystemSleep == 0x00EFFFFFULL);
static_assert(NSActivityLatencyCritical == 0xFF00000000ULL);

// One window-list member as it is: integral numbers as integers, other
// numbers as reals, a bounds dictionary as the rectangle the platform's
// conversion makes of it. Booleans are a CFNumber's sibling type, not a number.
LooseValue looseValue(CFTypeRef value) {
  if (!value) return Missing{};
  CFTypeID type = CFGetTypeID(value);
  if (type == CFNumberGetTypeID()) {
    auto number = static_cast<CFNumberRef>(value);
    if (!CFNumberIsFloatType(number)) {
      std::int64_t integer = 0;
      if (CFNumberGetValue(number, kCFNumberSInt64Type, &integer)) return integer;
      // An unsigned value beyond the signed range: kept as a (huge) real, which
      // no window rule accepts.
    }
    double real = 0;
    CFNumberGetValue(number, kCFNumberFloat64Type, &real);
    return real;
  }
  if (type == CFStringGetTypeID()) {
    NSString *text = (__bridge NSString *)value;
    return utf8(text);
  }
  if (type == CFDictionaryGetTypeID()) {
    CGRect rect{};
    if (CGRectMakeWithDictionaryRepresentation(static_cast<CFDictionaryRef>(value), &rect))
      return Rect{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  }
  return OtherKind{};
}

// A window description counts only as a dictionary whose keys are all strings.
bool isStringKeyedDictionary(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID()) return false;
  auto dictionary = static_cast<CFDictionaryRef>(value);
  std::vector<const void *> keys(static_cast<std::size_t>(CFDictionaryGetCount(dictionary)));
  CFDictionaryGetKeysAndValues(dictionary, keys.data(), nullptr);
  for (const void *key : keys)
    if (!key || CFGetTypeID(key) != CFStringGetTypeID()) return false;
  return true;
}

// Whether a click where the window lies reaches it: not when it is drawn
// fully transparent, and not when it is the window server's own.
bool takesClicks(CFDictionaryRef window) {
  LooseValue alpha = looseValue(CFDictionaryGetValue(window, kCGWindowAlpha));
  if (const double *real = std::get_if<double>(&alpha); real && *real == 0) return false;
  if (const std::int64_t *integer = std::get_if<std::int64_t>(&alpha); integer && *integer == 0) return false;
  LooseValue owner = looseValue(CFDictionaryGetValue(window, kCGWindowOwnerName));
  if (const std::string *name = std::get_if<std::string>(&owner); name && *name == "Window Server") return false;
  return true;
}

}  // namespace

NSString *nsString(std::string_view text) {
  // Not stringWithUTF8String:, which would stop at an embedded NUL.
  return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

std::string utf8(NSString *text) {
  const char *bytes = text.UTF8String;
  return bytes ? std::string(bytes) : std::string();
}

std::string describe(NSError *error) { return utf8(error.description); }

void MacPlatform::becomeBackgroundApplication() {
  inAutoreleasePool([this] {
    // The first call creates the application object; prohibited keeps the
    // process out of the Dock and away from activation. The flag is not needed.
    [NSApplication sharedApplication];
    [[NSApplication sharedApplication] setActivationPolicy:NSApplicationActivationPolicyProhibited];
    // App Nap: an app that nobody sees (and this one has no window at all)
    // may after a while have its timers coalesced and its priority lowered,
    // which would stretch the millisecond waits between the events of a
    // gesture or of typed text. Apple documents that a user-initiated activity
    // keeps an app out of App Nap; latency-critical asks for the most exact
    // timers. Held for the life of the process; the system may still sleep
    // when idle.
    activity_ = [[NSProcessInfo processInfo]
        beginActivityWithOptions:NSActivityUserInitiatedAllowingIdleSystemSleep | NSActivityLatencyCritical
                          reason:@"Timed input to iPhone Mirroring on an agent's request"];
  });
}

void MacPlatform::startThread(std::function<void()> body) {
  inAutoreleasePool([&] {
    // An NSThread rather than a plain POSIX thread: Cocoa switches on the
    // locking it needs for several threads only when the first NSThread
    // starts, and the request thread calls into AppKit while the main
    // thread runs its loop. The block keeps the body alive for the thread.
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    NSThread *thread = [[NSThread alloc] initWithBlock:^{
      (*shared)();
    }];
    [thread start];
  });
}

void MacPlatform::runMainLoop() {
  @autoreleasepool {
    // -run returns at once when the loop has no input source; a port that never
    // receives anything keeps it running for the life of the process.
    NSRunLoop *mainLoop = [NSRunLoop mainRunLoop];
    [mainLoop addPort:[NSPort port] forMode:NSDefaultRunLoopMode];
    [mainLoop run];
  }
}

std::vector<RunningApp> MacPlatform::runningApplications(const std::string& bundleId) {
  return inAutoreleasePool([&] {
    std::vector<RunningApp> apps;
    NSString *identifier = nsString(bundleId);
    if (!identifier) return apps;  // not UTF-8: no application has that identifier
    NSArray<NSRunningApplication *> *running =
        [NSRunningApplication runningApplicationsWithBundleIdentifier:identifier];
    for (NSUInteger i = 0; i < running.count; ++i)
      apps.push_back(RunningApp{[running objectAtIndex:i].processIdentifier});
    return apps;
  });
}

void MacPlatform::activate(const RunningApp& app) {
  inAutoreleasePool([&] {
    // An instance that quit meanwhile is nil here, and messaging nil does nothing.
    NSRunningApplication *instance =
        [NSRunningApplication runningApplicationWithProcessIdentifier:app.processIdentifier];
    [instance activateWithOptions:0];
  });
}

std::optional<RunningApp> MacPlatform::frontmostApplication() {
  return inAutoreleasePool([]() -> std::optional<RunningApp> {
    // The app that receives key events; nil when none does.
    NSRunningApplication *front = [NSWorkspace sharedWorkspace].frontmostApplication;
    if (!front) return std::nullopt;
    return RunningApp{front.processIdentifier};
  });
}

std::optional<std::vector<WindowEntry>> MacPlatform::windowList() {
  return inAutoreleasePool([]() -> std::optional<std::vector<WindowEntry>> {
    CFOwned<CFArrayRef> list(CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID));
    if (!list || CFGetTypeID(list.get()) != CFArrayGetTypeID()) return std::nullopt;
    CFIndex count = CFArrayGetCount(list.get());
    std::vector<WindowEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(list.get(), i);
      if (!isStringKeyedDictionary(item)) return std::nullopt;
      auto window = static_cast<CFDictionaryRef>(item);
      entries.push_back(WindowEntry{
          looseValue(CFDictionaryGetValue(window, kCGWindowOwnerPID)),
          looseValue(CFDictionaryGetValue(window, kCGWindowLayer)),
          looseValue(CFDictionaryGetValue(window, kCGWindowBounds)),
          looseValue(CFDictionaryGetValue(window, kCGWindowNumber)),
      });
    }
    return entries;
  });
}

std::optional<std::uint32_t> MacPlatform::windowNumberAt(Point at) {
  return inAutoreleasePool([&]() -> std::optional<std::uint32_t> {
    // The same list as windowList, front-most first: normal windows at layer
    // 0 and, in front of them, windows at higher layers (the Dock, the menu
    // bar's items, notification banners, menus, pop-ups), all of which take
    // a click where they cover. Two kinds are passed over because a click
    // goes through them: windows drawn fully transparent (alpha 0) and the
    // window server's own (the menu bar's backdrop, the privacy indicator).
    CFOwned<CFArrayRef> list(CGWindowListCopyWindowInfo(
        kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID));
    if (!list || CFGetTypeID(list.get()) != CFArrayGetTypeID()) return std::nullopt;
    const CGPoint point{at.x, at.y};
    for (CFIndex i = 0, count = CFArrayGetCount(list.get()); i < count; ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(list.get(), i);
      if (!isStringKeyedDictionary(item)) return std::nullopt;
      auto window = static_cast<CFDictionaryRef>(item);
      if (!takesClicks(window)) continue;
      LooseValue bounds = looseValue(CFDictionaryGetValue(window, kCGWindowBounds));
      const Rect *frame = std::get_if<Rect>(&bounds);
      // A window whose place cannot be read may be the one in front here.
      if (!frame) return std::nullopt;
      if (!CGRectContainsPoint(CGRect{{frame->x, frame->y}, {frame->width, frame->height}}, point)) continue;
      LooseValue number = looseValue(CFDictionaryGetValue(window, kCGWindowNumber));
      const std::int64_t *windowId = std::get_if<std::int64_t>(&number);
      if (!windowId || *windowId <= 0 || *windowId > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
      return static_cast<std::uint32_t>(*windowId);
    }
    return std::nullopt;
  });
}

bool MacPlatform::preflightScreenCaptureAccess() {
  return inAutoreleasePool([] { return CGPreflightScreenCaptureAccess(); });
}

bool MacPlatform::requestScreenCaptureAccess() {
  return inAutoreleasePool([] { return CGRequestScreenCaptureAccess(); });
}

bool MacPlatform::isProcessTrusted() {
  return inAutoreleasePool([] { return AXIsProcessTrusted() != 0; });
}

bool MacPlatform::isProcessTrustedWithPrompt() {
  return inAutoreleasePool([] {
    NSDictionary *options = @{(__bridge NSString *)kAXTrustedCheckOptionPrompt : @YES};
    return AXIsProcessTrustedWithOptions((__bridge CFDictionaryRef)options) != 0;
  });
}

}  // namespace macos
}  // namespace tapwright
