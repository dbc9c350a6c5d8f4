#include "capture/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "common/helper_error.h"
#include "fake/fake_platform.h"
#include "window/mirroring_window.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

constexpr std::int32_t kPid = 42;
constexpr std::uint32_t kWindowId = 77;

struct ScreenshotTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};

  // iPhone Mirroring runs with one window of this frame, offered for capture
  // among other windows, on one screen of the given factor that holds it.
  void openWindow(Rect frame, double factor = 2.0) {
    platform.runningApps[state.mirroringBundleId] = {RunningApp{kPid}};
    platform.windows = std::vector<WindowEntry>{windowEntry(kPid, 0, frame, kWindowId)};
    platform.shareable = {ShareableWindow{5}, ShareableWindow{kWindowId}, ShareableWindow{kWindowId + 1}};
    platform.screenList = {Screen{{0, 0, 10000, 10000}, factor}};
  }
};

TEST_F(ScreenshotTest, SizesTheRequestByTruncationAndTakesTheScaleFromTheImage) {
  struct Case {
    const char* name;
    Rect frame;
    double factor;
    std::optional<std::pair<std::int64_t, std::int64_t>> imageSize;  // default: as requested
    std::int64_t requestWidth, requestHeight;
    std::int64_t width, height;
    double scale;
  } cases[] = {
      {"402.5 x 600 at 1.5", {10, 20, 402.5, 600}, 1.5, std::nullopt, 603, 900, 603, 900, 603 / 402.5},
      {"402.5 x 437 at 2", {0, 0, 402.5, 437}, 2.0, std::nullopt, 805, 874, 805, 874, 2.0},
      {"400.3 x 440.7 at 2", {0, 0, 400.3, 440.7}, 2.0, std::nullopt, 800, 881, 800, 881, 800 / 400.3},
      {"image of another size", {0, 0, 402.5, 437}, 2.0, std::pair<std::int64_t, std::int64_t>{700, 300}, 805, 874,
       700, 300, 700 / 402.5},
      {"negative frame sizes count as magnitudes", {500, 500, -200, -300}, 1.0, std::nullopt, 200, 300, 200, 300,
       1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = FakePlatform{};
    openWindow(c.frame, c.factor);
    platform.capturedSize = c.imageSize;
    state.lastScale = 2.0;

    Screenshot shot = screenshot(context);

    ASSERT_TRUE(platform.lastCaptureConfiguration);
    EXPECT_EQ(platform.lastCaptureConfiguration->width, c.requestWidth);
    EXPECT_EQ(platform.lastCaptureConfiguration->height, c.requestHeight);
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    EXPECT_EQ(shot.scale, c.scale);
    EXPECT_EQ(state.lastScale, c.scale);
    EXPECT_EQ(shot.png, *platform.pngBytes);
  }
  EXPECT_EQ(603 / 402.5, 1.498136645962733);
}

TEST_F(ScreenshotTest, AsksThePlatformInOrderWithTheFixedSettings) {
  openWindow({30, 40, 402.5, 437});
  screenshot(context);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "@0 runningApplications com.apple.ScreenContinuity",
                                "@0 windowList",
                                "@0 shareableWindows",
                                "@0 screens",
                                "@0 captureWindow 77 805x874",
                                "@0 encodePng 805x874",
                            }));
  const CaptureConfiguration& configuration = *platform.lastCaptureConfiguration;
  EXPECT_FALSE(configuration.showsCursor);
  EXPECT_TRUE(configuration.ignoreShadowsSingleWindow);
  EXPECT_EQ(configuration.captureResolution, 1);
  EXPECT_TRUE(configuration.scalesToFit);
}

// Screens come in the platform's bottom-left space, the primary one first;
// the window in the top-left space. A 2x primary display of 1512 x 982 points
// with 1x displays placed around it.
TEST_F(ScreenshotTest, CaptureScaleComesFromTheFirstIntersectingScreenElseMainElseTwo) {
  const Screen primary{{0, 0, 1512, 982}, 2.0};
  struct Case {
    const char* name;
    Rect window;
    std::vector<Screen> screens;
    std::optional<Screen> main;
    double expected;
    bool asksMain;
  } cases[] = {
      {"on the primary display", {100, 100, 200, 435}, {primary, Screen{{1512, 0, 1920, 1080}, 1.0}},
       Screen{{}, 1.25}, 2.0, false},
      {"on a display above the primary one", {100, -500, 200, 435},
       {primary, Screen{{-200, 982, 1920, 1080}, 1.0}}, Screen{{}, 1.25}, 1.0, false},
      {"on a display below it", {300, 1100, 200, 435}, {primary, Screen{{100, -1080, 1920, 1080}, 1.0}},
       Screen{{}, 1.25}, 1.0, false},
      {"on a display to its left", {-1000, 300, 200, 435}, {primary, Screen{{-1920, -300, 1920, 1080}, 1.0}},
       Screen{{}, 1.25}, 1.0, false},
      {"across two displays: the first listed", {1400, 100, 300, 600},
       {primary, Screen{{1512, 0, 1920, 1080}, 1.0}}, Screen{{}, 1.25}, 2.0, false},
      // Unconverted, y -600..400 would meet the window's -500..-65; the display
      // lies at 582..1582 in the window's space.
      {"a frame that meets the window only unconverted", {100, -500, 200, 435},
       {primary, Screen{{0, -600, 1000, 1000}, 3.0}}, Screen{{}, 1.25}, 1.25, true},
      {"a shared edge is no intersection", {1512, 0, 300, 600}, {primary}, Screen{{}, 1.25}, 1.25, true},
      {"no screens at all", {100, 100, 200, 435}, {}, Screen{{}, 1.75}, 1.75, true},
      {"no main screen either", {3000, 100, 200, 435}, {primary}, std::nullopt, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.screenList = c.screens;
    fake.main = c.main;
    EXPECT_EQ(captureScale(fake, c.window), c.expected);
    EXPECT_EQ(fake.callsStartingWith({"mainScreen"}).size(), c.asksMain ? 1u : 0u);
  }
}

TEST_F(ScreenshotTest, AWindowOnTwoScreensTakesTheFactorOfTheOneListedFirst) {
  openWindow({900, 100, 400, 800});
  platform.screenList = {Screen{{1000, 0, 1000, 1000}, 1.0}, Screen{{0, 0, 1000, 1000}, 2.0}};
  Screenshot shot = screenshot(context);
  EXPECT_EQ(platform.lastCaptureConfiguration->width, 400);
  EXPECT_EQ(shot.scale, 1.0);
}

TEST_F(ScreenshotTest, FailuresReportTheirMessageAndLeaveLastScaleAsTheTableSays) {
  enum Kind { Helper, Platform };
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> script;
    Kind kind;
    std::string message;
    double lastScaleAfter;
    std::vector<std::string> lastCalls;  // the calls that end the sequence
  } cases[] = {
      {"no window", [](FakePlatform& p) { p.runningApps.clear(); }, Helper, kWindowNotOpenMessage, 1.75,
       {"runningApplications com.apple.ScreenContinuity"}},
      {"shareable content fails",
       [](FakePlatform& p) { p.shareableError = "The user declined TCCs for application, window, display capture"; },
       Platform, "The user declined TCCs for application, window, display capture", 1.75, {"shareableWindows"}},
      {"window not listed", [](FakePlatform& p) { p.shareable = {ShareableWindow{5}}; }, Helper,
       "iPhone Mirroring window is not capturable right now.", 1.75, {"shareableWindows"}},
      {"listed under another number", [](FakePlatform& p) { p.shareable = {ShareableWindow{kWindowId + 256}}; },
       Helper, "iPhone Mirroring window is not capturable right now.", 1.75, {"shareableWindows"}},
      {"capture fails", [](FakePlatform& p) { p.captureError = "Failed to start the capture."; }, Platform,
       "Failed to start the capture.", 1.75, {"screens", "captureWindow 77 805x874"}},
      {"encoding yields nothing", [](FakePlatform& p) { p.pngBytes = std::nullopt; }, Helper,
       "Could not encode the screenshot.", 2.0, {"captureWindow 77 805x874", "encodePng 805x874"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = FakePlatform{};
    openWindow({0, 0, 402.5, 437});
    c.script(platform);
    state.lastScale = 1.75;
    std::string caught;
    Kind kind = Helper;
    try {
      screenshot(context);
      ADD_FAILURE() << "succeeded";
    } catch (const HelperError& e) {
      caught = e.description();
    } catch (const PlatformError& e) {
      kind = Platform;
      caught = e.description();
    }
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(caught, c.message);
    EXPECT_EQ(state.lastScale, c.lastScaleAfter);
    ASSERT_GE(platform.calls.size(), c.lastCalls.size());
    std::vector<std::string> tail(platform.calls.end() - static_cast<std::ptrdiff_t>(c.lastCalls.size()),
                                  platform.calls.end());
    for (auto& call : tail) call = call.substr(call.find(' ') + 1);
    EXPECT_EQ(tail, c.lastCalls);
  }
}

// A capture service that never answers costs one request, 10 s on the clock,
// and its message; the listing is released all the same.
TEST_F(ScreenshotTest, AServiceThatNeverAnswersIsGivenUpAfterTenSeconds) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> script;
    std::string lastCall;
  } cases[] = {
      {"the listing", [](FakePlatform& p) { p.shareableNeverAnswers = true; }, "shareableWindows"},
      {"the capture", [](FakePlatform& p) { p.captureNeverAnswers = true; }, "captureWindow 77 805x874"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = FakePlatform{};
    openWindow({0, 0, 402.5, 437});
    c.script(platform);
    state.lastScale = 1.75;
    try {
      screenshot(context);
      ADD_FAILURE() << "succeeded";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), "The screen capture service did not answer within 10 seconds.");
    }
    ASSERT_GE(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[platform.calls.size() - 2], "@0 " + c.lastCall);
    EXPECT_EQ(platform.calls.back(), "@10000000 gave up waiting");
    EXPECT_EQ(platform.liveListings, 0);
    EXPECT_EQ(state.lastScale, 1.75);
  }
}

// A completion handler that cannot build its value (memory ran out inside
// it) costs the request, with what the handler threw, and nothing else: the
// listing is released, lastScale stays, and the next capture works.
TEST_F(ScreenshotTest, AHandlerThatCannotBuildItsValueFailsOnlyThisRequest) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> script;
    std::string lastCall;
  } cases[] = {
      {"the listing", [](FakePlatform& p) { p.shareableCompletionThrows = true; }, "shareableWindows"},
      {"the capture", [](FakePlatform& p) { p.captureCompletionThrows = true; }, "captureWindow 77 805x874"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = FakePlatform{};
    openWindow({0, 0, 402.5, 437});
    c.script(platform);
    state.lastScale = 1.75;
    EXPECT_THROW(screenshot(context), std::bad_alloc);
    EXPECT_EQ(platform.calls.back(), "@0 " + c.lastCall);
    EXPECT_EQ(platform.liveListings, 0);
    EXPECT_EQ(state.lastScale, 1.75);

    platform.shareableCompletionThrows = platform.captureCompletionThrows = false;
    EXPECT_EQ(screenshot(context).width, 805);
  }
}

// The listing holds the platform's objects for every shareable window: it is
// kept for the capture and released when the screenshot ends, however it ends.
TEST_F(ScreenshotTest, TheListingLivesUntilTheCaptureAndNoLonger) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> script;
    bool captures;
  } cases[] = {
      {"success", [](FakePlatform&) {}, true},
      {"not capturable", [](FakePlatform& p) { p.shareable = {ShareableWindow{5}}; }, false},
      {"capture fails", [](FakePlatform& p) { p.captureError = "Failed to start the capture."; }, true},
      {"encoding fails", [](FakePlatform& p) { p.pngBytes = std::nullopt; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform = FakePlatform{};
    openWindow({0, 0, 402.5, 437});
    c.script(platform);
    try {
      screenshot(context);
    } catch (const HelperError&) {
    } catch (const PlatformError&) {
    }
    if (c.captures) {
      EXPECT_EQ(platform.liveListingsAtCapture, 1);
    }
    EXPECT_EQ(platform.liveListings, 0);
  }
}

TEST(TruncateToInt64, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double value;
    std::int64_t expected;
  } cases[] = {
      {603.75, 603}, {-0.5, 0}, {-1.5, -1}, {881.4, 881}, {std::nan(""), 0},
      {1e300, std::numeric_limits<std::int64_t>::max()}, {-1e300, std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
      {9223372036854774784.0, 9223372036854774784}, {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(truncateToInt64(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace tapwright
