// The one seam between the helper's logic and the operating system.
//
// Every operating-system service the helper uses is one operation here, at the
// level of the underlying platform call: the backends (macOS, X11) translate
// each operation into their own calls and decide nothing themselves; the
// decisions (which window, which scale, which waits) live in the core. Tests
// drive the core through a recording fake of this interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/completion_timeout.h"
#include "platform/geometry.h"
#include "platform/loose_value.h"
#include "platform/platform_error.h"

namespace tapwright {

using Bytes = std::vector<std::uint8_t>;

// A running instance of an application, as the platform lists it.
struct RunningApp {
  std::int32_t processIdentifier = 0;
};

// One entry of the window list, with its members exactly as the platform found
// them: any of them may be missing or of an unexpected kind. `bounds` holds a
// `Rect` only when the platform's rectangle-from-dictionary conversion accepted
// the entry's bounds.
struct WindowEntry {
  LooseValue ownerPid;
  LooseValue layer;
  LooseValue bounds;
  LooseValue windowNumber;
};

// A window the screen-capture service offers for capture.
struct ShareableWindow {
  std::uint32_t windowId = 0;
};

// One listing of the shareable windows. A capture is made from the platform's
// own objects of the listing that found the window, which live as long as the
// listing does and are released with it.
class ShareableContent {
 public:
  virtual ~ShareableContent() = default;
  std::vector<ShareableWindow> windows;  // in the platform's order
};

// A display: its frame in the platform's screen space (origin at the
// bottom-left corner of the primary display, y growing upward) and its pixels
// per point.
struct Screen {
  Rect frame;
  double backingScaleFactor = 1.0;
};

// The settings of one still capture of one window.
struct CaptureConfiguration {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool showsCursor = false;
  bool ignoreShadowsSingleWindow = true;
  int captureResolution = 1;  // SCCaptureResolutionBest
  // The whole window drawn into exactly width x height pixels, even when its
  // own backing size differs (a window across displays of two scales).
  bool scalesToFit = true;
};

// A platform-owned bitmap: a captured window or a decoded image file.
class Image {
 public:
  virtual ~Image() = default;
  virtual std::int64_t width() const = 0;
  virtual std::int64_t height() const = 0;
};

// The most pixels an image handed to text recognition may have.
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;

// The settings of one text-recognition request.
struct TextRecognitionSettings {
  int recognitionLevel = 0;  // VNRequestTextRecognitionLevelAccurate
  bool usesLanguageCorrection = true;
  bool automaticallyDetectsLanguage = true;
};

// The best reading of one observation.
struct RecognizedText {
  std::string string;
  float confidence = 0.0f;
};

// One stretch of text the recogniser found. `boundingBox` is normalised to the
// image: origin at its bottom-left corner, y upward, 1.0 = full width/height.
struct TextObservation {
  std::optional<RecognizedText> topCandidate;  // topCandidates(1): none or one
  Rect boundingBox;
};

// Where an installed application lives (a file URL on macOS, a desktop entry
// on Linux).
struct AppLocation {
  std::string url;
};

// The source every synthetic event is created with; lives for the process.
class EventSource {
 public:
  virtual ~EventSource() = default;
};

// One synthetic event, owned by its creator; destroying it releases it.
class Event {
 public:
  virtual ~Event() = default;
};

enum class MouseEventType : std::uint32_t {
  LeftMouseDown = 1,    // kCGEventLeftMouseDown
  LeftMouseUp = 2,      // kCGEventLeftMouseUp
  MouseMoved = 5,       // kCGEventMouseMoved
  LeftMouseDragged = 6, // kCGEventLeftMouseDragged
};

inline constexpr std::uint64_t kEventFlagMaskCommand = 0x100000;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Process ---------------------------------------------------------------
  // Creates the application object and sets the activation policy that keeps
  // the process out of the Dock (NSApplicationActivationPolicyProhibited).
  virtual void becomeBackgroundApplication() = 0;
  // Runs `body` on a new thread of its own, detached. On macOS this is an
  // NSThread: Cocoa turns on the locking it needs for several threads only
  // once one of its own threads has started.
  virtual void startThread(std::function<void()> body) = 0;
  // Runs the main thread's run loop; returns only if the loop ever stops.
  virtual void runMainLoop() = 0;

  // --- Applications and windows ----------------------------------------------
  // Running instances of the app with this bundle identifier, in platform order.
  virtual std::vector<RunningApp> runningApplications(const std::string& bundleId) = 0;
  // Asks the system to bring the instance to the front (no options); returns at once.
  virtual void activate(const RunningApp& app) = 0;
  // The platform's documented way to bring an app to the foreground when a
  // plain activation left another app in front: on macOS, opening the running
  // app's own bundle with a configuration that activates it. Waits for the
  // completion (at most `limit`, then throws CompletionTimeout); throws
  // PlatformError when the platform reports an error. Where plain activation
  // already raises and focuses (X11), it does that again.
  virtual void activateByOpening(const RunningApp& app, std::chrono::nanoseconds limit) = 0;
  // The app that receives key events now (NSWorkspace frontmostApplication);
  // nullopt when none does.
  virtual std::optional<RunningApp> frontmostApplication() = 0;
  // The on-screen windows without desktop elements, front-most first
  // (options 17, relative window 0). nullopt when the platform returned null or
  // something that is not a list of dictionaries.
  virtual std::optional<std::vector<WindowEntry>> windowList() = 0;

  // --- Permissions ------------------------------------------------------------
  virtual bool preflightScreenCaptureAccess() = 0;  // never prompts
  virtual bool requestScreenCaptureAccess() = 0;    // may prompt
  virtual bool isProcessTrusted() = 0;              // accessibility, never prompts
  virtual bool isProcessTrustedWithPrompt() = 0;    // accessibility, prompts

  // --- Capture ----------------------------------------------------------------
  // Operations that wait for a platform completion wait at most `limit`, then
  // throw CompletionTimeout; a completion that comes later is dropped.
  //
  // The shareable windows: desktop windows not excluded, on-screen only. Waits
  // for the platform's completion; throws PlatformError when it reports one.
  virtual std::unique_ptr<ShareableContent> shareableWindows(std::chrono::nanoseconds limit) = 0;
  virtual std::vector<Screen> screens() = 0;
  virtual std::optional<Screen> mainScreen() = 0;
  // One still image of the window's own content; `window` is one of the
  // listing's. Waits for the completion; throws PlatformError when it reports
  // one. Never returns null.
  virtual std::unique_ptr<Image> captureWindow(const ShareableContent& listing, const ShareableWindow& window,
                                               const CaptureConfiguration& configuration,
                                               std::chrono::nanoseconds limit) = 0;
  // PNG bytes with the platform's default settings, or nullopt.
  virtual std::optional<Bytes> encodePng(const Image& image) = 0;
  // Baseline JPEG bytes at `quality` (1 to 100), or nullopt.
  virtual std::optional<Bytes> encodeJpeg(const Image& image, int quality) = 0;
  // Whether the system's display service can be reached at all (X11: a
  // connection to the X server named by DISPLAY); a Mac always has one.
  virtual bool displayReachable() { return true; }

  // --- Recognition ------------------------------------------------------------
  // The first image of the bytes, recognised by content; null when the bytes are
  // not an image, hold none at index 0, or claim more than kMaxImagePixels. The
  // size is judged from the header, before any pixel buffer exists, so a small
  // file cannot make the helper allocate gigabytes.
  virtual std::unique_ptr<Image> decodeImage(std::span<const std::uint8_t> bytes) = 0;
  // Runs one recognition request over the whole image and waits for it. Throws
  // PlatformError when the run reports failure.
  virtual std::vector<TextObservation> recognizeText(const Image& image,
                                                     const TextRecognitionSettings& settings) = 0;

  // --- Launching --------------------------------------------------------------
  virtual std::optional<AppLocation> urlForApplication(const std::string& bundleId) = 0;
  // Opens the app with a default configuration and waits for the completion
  // (at most `limit`, as the capture operations do); throws PlatformError when
  // it reports an error.
  virtual void openApplication(const AppLocation& location, std::chrono::nanoseconds limit) = 0;

  // --- Synthetic input (Quartz event services) ---------------------------------
  // kCGEventSourceStateHIDSystemState; null when the platform creates none.
  virtual std::unique_ptr<EventSource> createEventSource() = 0;
  // Left-button mouse event at a point in global display points (top-left
  // origin); null when the platform creates none. `source` may be null.
  virtual std::unique_ptr<Event> createMouseEvent(EventSource* source, MouseEventType type,
                                                  Point at) = 0;
  virtual std::unique_ptr<Event> createKeyboardEvent(EventSource* source, std::uint16_t virtualKey,
                                                     bool keyDown) = 0;
  virtual void setFlags(Event& event, std::uint64_t flags) = 0;
  virtual void setUnicodeString(Event& event, std::u16string_view text) = 0;
  // Posts at the HID event tap.
  virtual void postEvent(Event& event) = 0;
  // Posts a key-down only if, at that moment, the keyboard would take it to
  // the app with this process identifier: its window holds the focus and no
  // other program holds the keyboard. False otherwise, with no key left down
  // and no modifier changed (where a character takes several keys, as on
  // X11, those before the one held back went out).
  // X11: the look and the key are one step under a server grab, so that no
  // other client's focus change or grab (a window manager focusing a window
  // it just mapped) comes between them. macOS: posted as postEvent does; the
  // system offers no such step, and the core's look at the front-most app
  // right before is the nearest.
  virtual bool postKeyDownTo(Event& event, std::int32_t processIdentifier) = 0;
  // An event without a source whose location is the cursor's; null when none.
  virtual std::unique_ptr<Event> createCursorEvent() = 0;
  virtual Point eventLocation(Event& event) = 0;
  // Moves the cursor without posting an event; the user's mouse moves it
  // again at once afterwards.
  virtual void warpCursor(Point to) = 0;
  // The window that a click at this point (global display points) would
  // reach now: the front-most on-screen window whose bounds hold the point and
  // that takes clicks (menus, pop-ups and notifications included; fully
  // transparent windows and the window server's own not). Its window number as
  // windowList gives it; for a window inside a top-level window (X11), the
  // top-level's. nullopt when no window is there or the platform cannot tell.
  virtual std::optional<std::uint32_t> windowNumberAt(Point at) = 0;
  // Whether any mouse button is down now, the user's included
  // (CGEventSourceButtonState of the HID system state; the X pointer's mask).
  virtual bool anyMouseButtonDown() = 0;
  // Whether another program holds the keyboard now, so that key events would
  // reach it whatever app is in front. X11: an active keyboard grab by
  // another client (a password prompt, a window manager's menu), found by a
  // grab of our own that is let go at once (one round trip). macOS: false;
  // another app's secure event input hides keystrokes from event taps but
  // does not send posted keys anywhere but the front-most app.
  virtual bool keyboardHeldElsewhere() = 0;
  // Makes every code point of this text typeable by the key events that
  // follow, before they are posted (X11: the layout's own key, else a keycode
  // borrowed and bound now, kept for this text until the next call); false
  // when a code point cannot get a key (none free even after the wait for a
  // receiver to read the last use of one, or the server refused the
  // binding). macOS: the text rides on the event; always true.
  virtual bool prepareText(std::u16string_view text) = 0;
  // Gives back whatever posting input changed in the system and lasts beyond
  // the events (X11: borrowed keycodes, lock modifiers), before the process
  // ends; after a moment for a receiver to read the last key. Callable from
  // any thread, once; nothing is changed afterwards.
  virtual void finishInput() = 0;

  // --- Waiting ------------------------------------------------------------------
  // Blocks the calling thread (usleep).
  virtual void sleepMicroseconds(std::uint32_t microseconds) = 0;
  // A timed suspension of the current operation.
  virtual void suspend(std::chrono::nanoseconds duration) = 0;
  // A monotonic clock, for operations that wait until a deadline. Every backend
  // reads the same standard clock, so none has to translate it; a fake keeps
  // its own.
  virtual std::chrono::nanoseconds monotonicTime() {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
};

// The backend this build was made with.
std::unique_ptr<Platform> createPlatform();

}  // namespace tapwright
