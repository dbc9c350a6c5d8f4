// A scripted desktop for tests: answers every platform operation from the
// script below, records each call in order as readable text stamped with a
// virtual clock, and never sleeps (waits advance the clock instead).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tapwright::testing {

class FakeImage : public Image {
 public:
  FakeImage(std::int64_t width, std::int64_t height, std::string tag = "")
      : width_(width), height_(height), tag_(std::move(tag)) {}
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  const std::string& tag() const { return tag_; }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::string tag_;
};

class FakePlatform : public Platform {
 public:
  // --- The script ---------------------------------------------------------------
  std::map<std::string, std::vector<RunningApp>> runningApps;  // by bundle id
  std::optional<std::vector<WindowEntry>> windows = std::vector<WindowEntry>{};
  // When set, answers windowList instead of `windows` (for windows that appear later).
  std::function<std::optional<std::vector<WindowEntry>>(int call)> windowsOnCall;
  // The app that has the keyboard; by default whichever instance was activated
  // last. When set, answers frontmostApplication instead (for an app that comes
  // to the front late, or never).
  std::optional<RunningApp> frontmost;
  std::function<std::optional<RunningApp>(int call)> frontmostOnCall;
  bool screenCaptureAllowed = false;
  bool screenCaptureGrantedOnRequest = false;
  bool accessibilityTrusted = false;
  bool accessibilityGrantedOnPrompt = false;
  bool eventSourceAvailable = true;

  std::vector<ShareableWindow> shareable;
  std::optional<std::string> shareableError;
  // A completion that never comes: the call takes its whole limit on the
  // virtual clock and then gives up (throws CompletionTimeout).
  bool shareableNeverAnswers = false;
  bool captureNeverAnswers = false;
  // A completion handler that throws while it builds its value (memory runs
  // out), handed over as the backends hand theirs over; the value is lost.
  bool shareableCompletionThrows = false;
  bool captureCompletionThrows = false;
  std::vector<Screen> screenList;
  std::optional<Screen> main;
  // Size of the image a capture returns; by default the size requested.
  std::optional<std::pair<std::int64_t, std::int64_t>> capturedSize;
  std::optional<std::string> captureError;
  std::optional<Bytes> pngBytes = Bytes{0x89, 'P', 'N', 'G'};
  // The JPEG for an image of this size at this quality; four bytes when unset.
  std::function<std::optional<Bytes>(std::int64_t width, std::int64_t height, int quality)> jpegBytes;
  bool displayUp = true;

  // Decoding: bytes that equal a key decode to an image of that size.
  std::map<Bytes, std::pair<std::int64_t, std::int64_t>> decodable;
  std::vector<TextObservation> observations;
  // When set, answers recognizeText instead of `observations` (for text that
  // appears later); `call` counts from 1.
  std::function<std::vector<TextObservation>(int call)> observationsOnCall;
  // Virtual time one recognition takes.
  std::uint64_t recognitionMicroseconds = 0;
  std::optional<std::string> recognitionError;

  // activateByOpening: an error it reports, or a completion that never comes;
  // otherwise the app comes to the front as with activate.
  std::optional<std::string> activateByOpeningError;
  bool activateByOpeningNeverAnswers = false;
  // The window a click at a point would reach. By default the first entry of
  // `windows` (front-most first) whose bounds hold the point.
  std::function<std::optional<std::uint32_t>(Point)> windowAt;
  // Whether a mouse button is down (the user's hand on the mouse).
  bool mouseButtonDown = false;
  // Another program holds the keyboard; when set, keyboardHeldOnCall answers
  // instead (`call` counts from 1).
  bool keyboardHeld = false;
  std::function<bool(int call)> keyboardHeldOnCall;
  // Whether the keyboard still leads to the app at the moment of a key-down
  // posted to it (`call` counts from 1); unset: always. A key-down it refuses
  // is recorded as "withheld ...".
  std::function<bool(int call)> keyDownReachesOnCall;
  // Texts prepareText refuses (no key can be had for them).
  std::vector<std::u16string> untypeable;
  // Virtual time each posted event takes (a busy machine).
  std::uint64_t postMicroseconds = 0;
  // Called after each sleep, with the sleep's number (1-based): something
  // that happens meanwhile (a signal, the user).
  std::function<void(int sleep)> onSleep;

  std::optional<AppLocation> appLocation;
  std::optional<std::string> openError;
  bool openNeverAnswers = false;
  bool openCompletionThrows = false;
  std::function<void()> onOpen;

  // Event creation that fails on demand: the n-th create call (1-based, mouse
  // and keyboard counted together) returns null.
  std::vector<int> failEventCreations;
  std::optional<Point> cursor = Point{500, 400};  // nullopt: position unreadable

  // --- What happened ------------------------------------------------------------
  std::vector<std::string> calls;
  std::uint64_t nowMicroseconds = 0;
  std::optional<CaptureConfiguration> lastCaptureConfiguration;
  std::optional<TextRecognitionSettings> lastRecognitionSettings;
  // Listings of shareable windows made and not yet released.
  int liveListings = 0;
  // How many were alive when the last capture was made.
  int liveListingsAtCapture = 0;

  // The recorded calls whose text starts with one of the prefixes.
  std::vector<std::string> callsStartingWith(std::initializer_list<std::string_view> prefixes) const;

  // --- Platform ---------------------------------------------------------------------
  void becomeBackgroundApplication() override;
  // Runs the body on a real thread: the scripted helper serves requests on it.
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
  bool displayReachable() override;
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
  std::chrono::nanoseconds monotonicTime() override;

 private:
  void record(std::string text);
  // Lets the virtual clock run through the whole limit, then gives up.
  [[noreturn]] void neverAnswer(std::chrono::nanoseconds limit);
  bool nextCreationFails();

  int windowListCalls_ = 0;
  int frontmostCalls_ = 0;
  int recognitionCalls_ = 0;
  int eventCreations_ = 0;
  int sleeps_ = 0;
  int keyboardHeldCalls_ = 0;
  int keyDownsTo_ = 0;
};

// Helpers to script window-list entries.
WindowEntry windowEntry(std::int64_t pid, std::int64_t layer, Rect bounds, std::int64_t number);

}  // namespace tapwright::testing
