// Watches the mouse events one process posts, for the macOS run-time checks
// (scripts/mac-runtime-checks.py): a listen-only event tap at the session
// tap prints one line per mouse event of that process, with the time it
// arrived in microseconds since the watcher started:
//   <microseconds> <moved|down|up|dragged> <x> <y> <flags, hexadecimal>
// It watches for the given number of seconds, then exits 0. It prints
// "ready" once the tap is in place, and exits 3 when macOS refuses the tap
// (the app running it lacks Input Monitoring).
//
// Usage: posted_events PID SECONDS
// Built on a Mac by the checks script: clang++ -std=c++20 -fobjc-arc
//   -framework ApplicationServices posted_events.mm
#import <ApplicationServices/ApplicationServices.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::int64_t pid = 0;
  Clock::time_point start;
  CFMachPortRef tap = nullptr;
};

const char *kindOf(CGEventType type) {
  switch (type) {
    case kCGEventMouseMoved: return "moved";
    case kCGEventLeftMouseDown: return "down";
    case kCGEventLeftMouseUp: return "up";
    case kCGEventLeftMouseDragged: return "dragged";
    default: return nullptr;
  }
}

CGEventRef seen(CGEventTapProxy, CGEventType type, CGEventRef event, void *context) {
  auto *watch = static_cast<Watch *>(context);
  if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
    // The system switches a slow tap off; a listening one is switched back on.
    if (watch->tap) CGEventTapEnable(watch->tap, true);
    return event;
  }
  const char *kind = kindOf(type);
  if (!kind || CGEventGetIntegerValueField(event, kCGEventSourceUnixProcessID) != watch->pid) return event;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - watch->start).count();
  CGPoint at = CGEventGetLocation(event);
  std::printf("%lld %s %.2f %.2f %llx\n", static_cast<long long>(micros), kind, at.x, at.y,
              static_cast<unsigned long long>(CGEventGetFlags(event)));
  std::fflush(stdout);
  return event;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: posted_events PID SECONDS\n");
    return 2;
  }
  static Watch watch;
  watch.pid = std::atoll(argv[1]);
  const double seconds = std::atof(argv[2]);
  CGEventMask mask = CGEventMaskBit(kCGEventMouseMoved) | CGEventMaskBit(kCGEventLeftMouseDown) |
                     CGEventMaskBit(kCGEventLeftMouseUp) | CGEventMaskBit(kCGEventLeftMouseDragged);
  watch.tap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, mask, seen,
                               &watch);
  if (!watch.tap) {
    std::printf("refused\n");
    return 3;
  }
  CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(nullptr, watch.tap, 0);
  if (!source) return 3;
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
  CGEventTapEnable(watch.tap, true);
  watch.start = Clock::now();
  std::printf("ready\n");
  std::fflush(stdout);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false);
  CFRelease(source);
  CFRelease(watch.tap);
  return 0;
}
