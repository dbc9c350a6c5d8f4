// The Linux backend: any viewable top-level X11 window whose WM_CLASS class is
// the bundle identifier stands in for iPhone Mirroring; its _NET_WM_PID is the
// running app. Each area of the seam lives in its own file:
//   x11_windows.cpp      running apps, window list, activation, permissions, process
//   x11_capture.cpp      screens, shareable windows, still capture, PNG encoding
//   x11_recognition.cpp  image decoding and text recognition (platform/image, platform/tesseract)
//   x11_input.cpp        XTest events, cursor, waits
//   x11_launch.cpp       desktop entries
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/x11/x11_connection.h"

namespace tapwright::x11 {

// A client window (the one carrying WM_CLASS) among the top-level windows.
struct TopLevel {
  Window client = 0;
  bool overrideRedirect = false;
  bool viewable = false;  // the top-level and its client window both
  Window root = 0;  // of the X screen it is on
  int screenX = 0;  // where that screen starts in the shared space (x11_screens.h)
};

// The app whose window holds the keyboard focus (the focus is that window or
// lies inside it, or on the frame a window manager put around it); nullopt
// when the focus is nowhere, follows the pointer, or is on a window of no app.
std::optional<RunningApp> appWithFocus(Display* display);

class X11Platform : public Platform {
 public:
  X11Platform();
  ~X11Platform() override;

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

  // The X calls behind these answer synchronously: nothing completes later,
  // so there is no wait for `limit` to bound.
  std::unique_ptr<ShareableContent> shareableWindows(std::chrono::nanoseconds limit) override;
  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  std::unique_ptr<Image> captureWindow(const ShareableContent& listing, const ShareableWindow& window,
                                       const CaptureConfiguration& configuration,
                                       std::chrono::nanoseconds limit) override;
  std::optional<Bytes> encodePng(const Image& image) override;
  std::optional<Bytes> encodeJpeg(const Image& image, int quality) override;
  bool displayReachable() override;

  std::unique_ptr<Image> decodeImage(std::span<const std::uint8_t> bytes) override;
  std::vector<TextObservation> recognizeText(const Image& image,
                                             const TextRecognitionSettings& settings) override;
  // The same recognition with the stretches shared among at most `engines`
  // engines on as many threads (recognizeText uses two where there are two
  // cores). The result is the same whatever the number.
  std::vector<TextObservation> recognizeTextWithEngines(const Image& image, int engines);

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
  // Top-level client windows of every screen, the default screen's first,
  // each screen's front-most first.
  std::vector<TopLevel> topLevels(Display* display, bool viewableOnly);

  Connection connection_;
  // Per-area state that lives for the process (a loaded OCR engine, say); each
  // area defines its struct in its own file and creates it there when first
  // needed (shared_ptr, so this class never needs the complete types).
  struct CaptureState;
  struct RecognitionState;
  struct InputState;
  std::shared_ptr<CaptureState> capture_;
  std::shared_ptr<RecognitionState> recognition_;
  std::shared_ptr<InputState> input_;
};

}  // namespace tapwright::x11
