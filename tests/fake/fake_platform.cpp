#include "fake/fake_platform.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <thread>
#include <variant>

#include "platform/one_shot.h"

namespace tapwright::testing {
namespace {

std::string num(double value) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string pointText(Point p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }

const char* mouseTypeName(MouseEventType type) {
  switch (type) {
    case MouseEventType::LeftMouseDown: return "mouse-down";
    case MouseEventType::LeftMouseUp: return "mouse-up";
    case MouseEventType::MouseMoved: return "mouse-moved";
    case MouseEventType::LeftMouseDragged: return "mouse-dragged";
  }
  return "mouse-?";
}

class FakeEventSource : public EventSource {};

// Counts itself among the platform's live listings for as long as it lives.
class FakeShareableContent : public ShareableContent {
 public:
  explicit FakeShareableContent(int& live) : live_(live) { ++live_; }
  ~FakeShareableContent() override { --live_; }
  FakeShareableContent(const FakeShareableContent&) = delete;
  FakeShareableContent& operator=(const FakeShareableContent&) = delete;

 private:
  int& live_;
};

class FakeEvent : public Event {
 public:
  explicit FakeEvent(std::string what, Point location = {}) : what(std::move(what)), location(location) {}
  std::string what;
  Point location;
  std::optional<std::uint64_t> flags;
  std::optional<std::u16string> text;
};

// A completion handler that runs out of memory while it builds its value, run
// as a backend runs its handlers: on a thread of the framework's, through a
// OneShot whose waiter gets what the handler threw.
template <typename T>
T completionThatThrows(std::chrono::nanoseconds limit) {
  auto shot = std::make_shared<OneShot<T>>();
  std::thread([shot] { shot->complete([](OneShot<T>&) { throw std::bad_alloc(); }); }).join();
  return shot->waitFor(limit);
}

}  // namespace

WindowEntry windowEntry(std::int64_t pid, std::int64_t layer, Rect bounds, std::int64_t number) {
  return WindowEntry{pid, layer, bounds, number};
}

std::vector<std::string> FakePlatform::callsStartingWith(
    std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls) {
    // Calls are stamped "@<microseconds> <text>"; match on the text.
    std::string_view text(call);
    text.remove_prefix(std::min(text.size(), text.find(' ') + 1));
    for (std::string_view prefix : prefixes) {
      if (text.substr(0, prefix.size()) == prefix) {
        matching.push_back(call);
        break;
      }
    }
  }
  return matching;
}

void FakePlatform::record(std::string text) {
  calls.push_back("@" + std::to_string(nowMicroseconds) + " " + std::move(text));
}

bool FakePlatform::nextCreationFails() {
  ++eventCreations_;
  return std::find(failEventCreations.begin(), failEventCreations.end(), eventCreations_) !=
         failEventCreations.end();
}

void FakePlatform::neverAnswer(std::chrono::nanoseconds limit) {
  nowMicroseconds += static_cast<std::uint64_t>(limit.count() / 1000);
  record("gave up waiting");
  throw CompletionTimeout();
}

void FakePlatform::becomeBackgroundApplication() { record("becomeBackgroundApplication"); }

void FakePlatform::startThread(std::function<void()> body) {
  record("startThread");
  std::thread(std::move(body)).detach();
}

void FakePlatform::runMainLoop() { record("runMainLoop"); }

std::vector<RunningApp> FakePlatform::runningApplications(const std::string& bundleId) {
  record("runningApplications " + bundleId);
  auto found = runningApps.find(bundleId);
  return found == runningApps.end() ? std::vector<RunningApp>{} : found->second;
}

void FakePlatform::activate(const RunningApp& app) {
  record("activate " + std::to_string(app.processIdentifier));
  frontmost = app;
}

void FakePlatform::activateByOpening(const RunningApp& app, std::chrono::nanoseconds limit) {
  record("activateByOpening " + std::to_string(app.processIdentifier));
  if (activateByOpeningNeverAnswers) neverAnswer(limit);
  if (activateByOpeningError) throw PlatformError(*activateByOpeningError);
  frontmost = app;
}

std::optional<RunningApp> FakePlatform::frontmostApplication() {
  record("frontmostApplication");
  ++frontmostCalls_;
  if (frontmostOnCall) return frontmostOnCall(frontmostCalls_);
  return frontmost;
}

std::optional<std::vector<WindowEntry>> FakePlatform::windowList() {
  record("windowList");
  ++windowListCalls_;
  if (windowsOnCall) return windowsOnCall(windowListCalls_);
  return windows;
}

bool FakePlatform::preflightScreenCaptureAccess() {
  record("preflightScreenCaptureAccess");
  return screenCaptureAllowed;
}

bool FakePlatform::requestScreenCaptureAccess() {
  record("requestScreenCaptureAccess");
  return screenCaptureAllowed || screenCaptureGrantedOnRequest;
}

bool FakePlatform::isProcessTrusted() {
  record("isProcessTrusted");
  return accessibilityTrusted;
}

bool FakePlatform::isProcessTrustedWithPrompt() {
  record("isProcessTrustedWithPrompt");
  return accessibilityTrusted || accessibilityGrantedOnPrompt;
}

std::unique_ptr<ShareableContent> FakePlatform::shareableWindows(std::chrono::nanoseconds limit) {
  record("shareableWindows");
  if (shareableNeverAnswers) neverAnswer(limit);
  if (shareableError) throw PlatformError(*shareableError);
  if (shareableCompletionThrows) return completionThatThrows<std::unique_ptr<ShareableContent>>(limit);
  auto listing = std::make_unique<FakeShareableContent>(liveListings);
  listing->windows = shareable;
  return listing;
}

std::vector<Screen> FakePlatform::screens() {
  record("screens");
  return screenList;
}

std::optional<Screen> FakePlatform::mainScreen() {
  record("mainScreen");
  return main;
}

std::unique_ptr<Image> FakePlatform::captureWindow(const ShareableContent&, const ShareableWindow& window,
                                                   const CaptureConfiguration& configuration,
                                                   std::chrono::nanoseconds limit) {
  record("captureWindow " + std::to_string(window.windowId) + " " + std::to_string(configuration.width) +
         "x" + std::to_string(configuration.height));
  lastCaptureConfiguration = configuration;
  liveListingsAtCapture = liveListings;
  if (captureNeverAnswers) neverAnswer(limit);
  if (captureError) throw PlatformError(*captureError);
  if (captureCompletionThrows) return completionThatThrows<std::unique_ptr<Image>>(limit);
  auto size = capturedSize.value_or(std::make_pair(configuration.width, configuration.height));
  return std::make_unique<FakeImage>(size.first, size.second, "capture");
}

std::optional<Bytes> FakePlatform::encodePng(const Image& image) {
  record("encodePng " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
  return pngBytes;
}

std::optional<Bytes> FakePlatform::encodeJpeg(const Image& image, int quality) {
  record("encodeJpeg " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " quality " +
         std::to_string(quality));
  if (!jpegBytes) return Bytes{0xFF, 0xD8, 0xFF, 0xD9};
  return jpegBytes(image.width(), image.height(), quality);
}

bool FakePlatform::displayReachable() { return displayUp; }

std::unique_ptr<Image> FakePlatform::decodeImage(std::span<const std::uint8_t> bytes) {
  record("decodeImage " + std::to_string(bytes.size()) + " bytes");
  auto found = decodable.find(Bytes(bytes.begin(), bytes.end()));
  if (found == decodable.end()) return nullptr;
  return std::make_unique<FakeImage>(found->second.first, found->second.second, "decoded");
}

std::vector<TextObservation> FakePlatform::recognizeText(const Image& image,
                                                         const TextRecognitionSettings& settings) {
  record("recognizeText " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
  lastRecognitionSettings = settings;
  nowMicroseconds += recognitionMicroseconds;
  if (recognitionError) throw PlatformError(*recognitionError);
  ++recognitionCalls_;
  return observationsOnCall ? observationsOnCall(recognitionCalls_) : observations;
}

std::optional<AppLocation> FakePlatform::urlForApplication(const std::string& bundleId) {
  record("urlForApplication " + bundleId);
  return appLocation;
}

void FakePlatform::openApplication(const AppLocation& location, std::chrono::nanoseconds limit) {
  record("openApplication " + location.url);
  if (openNeverAnswers) neverAnswer(limit);
  if (openError) throw PlatformError(*openError);
  if (openCompletionThrows) completionThatThrows<std::monostate>(limit);
  if (onOpen) onOpen();
}

std::unique_ptr<EventSource> FakePlatform::createEventSource() {
  record("createEventSource");
  if (!eventSourceAvailable) return nullptr;
  return std::make_unique<FakeEventSource>();
}

std::unique_ptr<Event> FakePlatform::createMouseEvent(EventSource* source, MouseEventType type, Point at) {
  std::string what = std::string(mouseTypeName(type)) + " " + pointText(at) + (source ? "" : " sourceless");
  if (nextCreationFails()) {
    record("no event " + what);
    return nullptr;
  }
  return std::make_unique<FakeEvent>(what);
}

std::unique_ptr<Event> FakePlatform::createKeyboardEvent(EventSource* source, std::uint16_t virtualKey,
                                                         bool keyDown) {
  std::string what = std::string(keyDown ? "key-down " : "key-up ") + std::to_string(virtualKey) +
                     (source ? "" : " sourceless");
  if (nextCreationFails()) {
    record("no event " + what);
    return nullptr;
  }
  return std::make_unique<FakeEvent>(what);
}

void FakePlatform::setFlags(Event& event, std::uint64_t flags) { static_cast<FakeEvent&>(event).flags = flags; }

void FakePlatform::setUnicodeString(Event& event, std::u16string_view text) {
  static_cast<FakeEvent&>(event).text = std::u16string(text);
}

namespace {

// How a posted event reads in the record.
std::string describe(const FakeEvent& fake) {
  std::string text = fake.what;
  if (fake.flags) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " flags 0x%llx", static_cast<unsigned long long>(*fake.flags));
    text += buf;
  }
  if (fake.text) {
    text += " text";
    for (char16_t unit : *fake.text) {
      char buf[16];
      std::snprintf(buf, sizeof buf, " %04X", static_cast<unsigned>(unit));
      text += buf;
    }
  }
  return text;
}

}  // namespace

void FakePlatform::postEvent(Event& event) {
  record("post " + describe(static_cast<FakeEvent&>(event)));
  nowMicroseconds += postMicroseconds;
}

bool FakePlatform::postKeyDownTo(Event& event, std::int32_t processIdentifier) {
  auto& fake = static_cast<FakeEvent&>(event);
  // A key-down that goes out reads as postEvent's does: sequences compare
  // the same whichever way a key was posted.
  if (keyDownReachesOnCall && !keyDownReachesOnCall(++keyDownsTo_)) {
    record("withheld " + describe(fake) + " for " + std::to_string(processIdentifier));
    return false;
  }
  postEvent(event);
  return true;
}

std::unique_ptr<Event> FakePlatform::createCursorEvent() {
  record("createCursorEvent");
  if (!cursor) return nullptr;
  return std::make_unique<FakeEvent>("cursor", *cursor);
}

Point FakePlatform::eventLocation(Event& event) { return static_cast<FakeEvent&>(event).location; }

void FakePlatform::warpCursor(Point to) {
  record("warpCursor " + pointText(to));
  cursor = to;
}

std::optional<std::uint32_t> FakePlatform::windowNumberAt(Point at) {
  record("windowNumberAt " + pointText(at));
  if (windowAt) return windowAt(at);
  if (!windows) return std::nullopt;
  for (const WindowEntry& entry : *windows) {
    const Rect* bounds = std::get_if<Rect>(&entry.bounds);
    const std::int64_t* number = std::get_if<std::int64_t>(&entry.windowNumber);
    if (!bounds || !number) continue;
    if (at.x >= minX(*bounds) && at.x < maxX(*bounds) && at.y >= minY(*bounds) && at.y < maxY(*bounds))
      return static_cast<std::uint32_t>(*number);
  }
  return std::nullopt;
}

bool FakePlatform::anyMouseButtonDown() {
  record("anyMouseButtonDown");
  return mouseButtonDown;
}

bool FakePlatform::keyboardHeldElsewhere() {
  record("keyboardHeldElsewhere");
  ++keyboardHeldCalls_;
  if (keyboardHeldOnCall) return keyboardHeldOnCall(keyboardHeldCalls_);
  return keyboardHeld;
}

bool FakePlatform::prepareText(std::u16string_view text) {
  std::string call = "prepareText";
  for (char16_t unit : text) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %04X", static_cast<unsigned>(unit));
    call += buf;
  }
  record(call);
  return std::find(untypeable.begin(), untypeable.end(), text) == untypeable.end();
}

void FakePlatform::finishInput() { record("finishInput"); }

void FakePlatform::sleepMicroseconds(std::uint32_t microseconds) {
  record("sleep " + std::to_string(microseconds) + "us");
  nowMicroseconds += microseconds;
  if (onSleep) onSleep(++sleeps_);
}

void FakePlatform::suspend(std::chrono::nanoseconds duration) {
  record("suspend " + std::to_string(duration.count()) + "ns");
  nowMicroseconds += static_cast<std::uint64_t>(duration.count() / 1000);
}

std::chrono::nanoseconds FakePlatform::monotonicTime() { return std::chrono::microseconds(nowMicroseconds); }

}  // namespace tapwright::testing
