// The macOS backend: every operation of the seam over the Apple call it stands
// for, with the arguments and options the operation's contract names. Nothing
// is decided here. Each area lives in its own file:
//   mac_process.mm      application object, run loop, running apps, window list,
//                       activation, permission probes
//   mac_capture.mm      shareable windows, screens, still capture, PNG encoding
//   mac_recognition.mm  image decoding and text recognition
//   mac_launch.mm       locating and opening an application
//   mac_input.mm        Quartz events, cursor, waits
//
// Objective-C++ with ARC; only the .mm files of this directory include it.
#pragma once

#import <AppKit/AppKit.h>
#import <ScreenCaptureKit/ScreenCaptureKit.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/one_shot.h"
#include "platform/platform.h"

namespace tapwright::macos {

// Releases a Core Foundation object made for a request when its owner goes.
struct CFReleaser {
  void operator()(CFTypeRef object) const {
    if (object) CFRelease(object);
  }
};
template <typename Ref>
using CFOwned = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

// A captured or decoded bitmap; owns one reference to the image.
class MacImage : public Image {
 public:
  explicit MacImage(CGImageRef image) : image_(image) {}
  ~MacImage() override { CGImageRelease(image_); }
  MacImage(const MacImage&) = delete;
  MacImage& operator=(const MacImage&) = delete;

  std::int64_t width() const override { return static_cast<std::int64_t>(CGImageGetWidth(image_)); }
  std::int64_t height() const override { return static_cast<std::int64_t>(CGImageGetHeight(image_)); }
  CGImageRef cgImage() const { return image_; }

 private:
  CGImageRef image_;
};

// The process's event source; made once at start-up.
class MacEventSource : public EventSource {
 public:
  explicit MacEventSource(CGEventSourceRef source) : source_(source) {}
  ~MacEventSource() override { CFRelease(source_); }
  MacEventSource(const MacEventSource&) = delete;
  MacEventSource& operator=(const MacEventSource&) = delete;
  CGEventSourceRef ref() const { return source_; }

 private:
  CGEventSourceRef source_;
};

// One synthetic event; released when its owner drops it.
class MacEvent : public Event {
 public:
  explicit MacEvent(CGEventRef event) : event_(event) {}
  ~MacEvent() override { CFRelease(event_); }
  MacEvent(const MacEvent&) = delete;
  MacEvent& operator=(const MacEvent&) = delete;
  CGEventRef ref() const { return event_; }

 private:
  CGEventRef event_;
};

class MacPlatform : public Platform {
 public:
  // Also keeps the process out of App Nap for the rest of its life.
  void becomeBackgroundApplication() override;
  void startThread(std::function<void()> body) override;
  void runMainLoop() override;
  std::vector<RunningApp> runningApplications(const std::string& bundleId) override;
  void activate(const RunningApp& app) override;
  void activateByOpening(const RunningApp& app, std::chrono::nanoseconds limit) override;
  std::optional<RunningApp> frontmostApplication() override;
  std::optional<std::vector<WindowEntry>> windowList() override;
  bool preflightScreenCaptureAccess() override;
  bool requestScreenCaptureAccess() override;
  bool isProcessTrusted() override;
  bool isProcessTrustedWithPrompt() override;

  std::unique_ptr<ShareableContent> shareableWindows(std::chrono::nanoseconds limit) override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  std::unique_ptr<Image> captureWindow(const ShareableContent& listing, const ShareableWindow& window,
                                       const CaptureConfiguration& configuration,
                                       std::chrono::nanoseconds limit) override;
  std::optional<Bytes> encodePng(const Image& image) override;
  std::optional<Bytes> encodeJpeg(const Image& image, int quality) override;

  std::unique_ptr<Image> decodeImage(std::span<const std::uint8_t> bytes) override;
  std::vector<TextObservation> recognizeText(const Image& image,
                                             const TextRecognitionSettings& settings) override;

  std::optional<AppLocation> urlForApplication(const std::string& bundleId) override;
  void openApplication(const AppLocation& location, std::chrono::nanoseconds limit) override;

  std::unique_ptr<EventSource> createEventSource() override;
  std::unique_ptr<Event> createMouseEvent(EventSource* source, MouseEventType type, Point at) override;
  std::unique_ptr<Event> createKeyboardEvent(EventSource* source, std::uint16_t virtualKey,
                                             bool keyDown) override;
  void setFlags(Event& event, std::uint64_t flags) override;
  void setUnicodeString(Event& event, std::u16string_view text) override;
  void postEvent(Event& event) override;
  bool postKeyDownTo(Event& event, std::int32_t processIdentifier) override;
  std::unique_ptr<Event> createCursorEvent() override;
  Point eventLocation(Event& event) override;
  void warpCursor(Point to) override;
  std::optional<std::uint32_t> windowNumberAt(Point at) override;
  bool anyMouseButtonDown() override;
  bool keyboardHeldElsewhere() override;
  bool prepareText(std::u16string_view text) override;
  void finishInput() override;
  void sleepMicroseconds(std::uint32_t microseconds) override;
  void suspend(std::chrono::nanoseconds duration) override;

 private:
  // The activity that keeps the process out of App Nap; held, never ended.
  id<NSObject> activity_ = nil;
};

// One listing of the shareable windows with its SCWindow objects: a capture
// filter is made from the SCWindow itself, not from its number, so the
// listing that found the window is kept until the capture has been made.
class MacShareableContent : public ShareableContent {
 public:
  explicit MacShareableContent(NSArray<SCWindow *> *listed) : listed_(listed) {}
  NSArray<SCWindow *> *listed() const { return listed_; }

 private:
  NSArray<SCWindow *> *listed_;  // strong under ARC; released with this object
};

// UTF-8 text as an NSString; nil when the bytes are not UTF-8.
NSString *nsString(std::string_view text);
// An NSString as UTF-8; empty for nil.
std::string utf8(NSString *text);
// The error's standard description, as the platform prints it.
std::string describe(NSError *error);

// Runs the body of a completion handler that a framework calls (ScreenCaptureKit,
// AppKit), handing its outcome to the waiting operation. Nothing may unwind out
// of a handler into the framework's frames, where a C++ exception ends the
// process: whatever the body throws reaches the waiter instead (see
// OneShot::complete), and an Objective-C exception becomes the platform error
// it describes.
template <typename T, typename Body>
void handOver(OneShot<T>& shot, Body&& body) noexcept {
  shot.complete([&](OneShot<T>& outcome) {
    @try {
      body(outcome);
    } @catch (NSException *exception) {
      outcome.fail(utf8(exception.description));
    }
  });
}

// Runs `body` in an autorelease pool of its own and returns what it returns.
//
// The request thread is not one the frameworks made, so it has no pool that is
// ever drained: without this, every object the frameworks autorelease during a
// request would live for the rest of the process. A pool left by an exception
// is not drained, so failures are caught inside and rethrown once the pool is
// gone; an Objective-C exception (a framework refusing its arguments) becomes
// a PlatformError instead of ending the process.
template <typename Body>
auto inAutoreleasePool(Body&& body) {
  using Result = std::invoke_result_t<Body&>;
  std::exception_ptr failure;
  std::optional<std::string> refusal;
  if constexpr (std::is_void_v<Result>) {
    @autoreleasepool {
      try {
        @try {
          body();
        } @catch (NSException *exception) {
          refusal = utf8(exception.description);
        }
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    if (refusal) throw PlatformError(*refusal);
  } else {
    std::optional<Result> result;
    @autoreleasepool {
      try {
        @try {
          result.emplace(body());
        } @catch (NSException *exception) {
          refusal = utf8(exception.description);
        }
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    if (refusal) throw PlatformError(*refusal);
    return std::move(*result);
  }
}

}  // namespace tapwright::macos
