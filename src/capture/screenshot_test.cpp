#include "capture/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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
    platform.screenList = {Screen{{-5000, -5000, 10000, 10000}, factor}};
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
}

TEST_F(ScreenshotTest, CaptureScaleComesFromTheFirstIntersectingScreenElseMainElseTwo) {
  const Rect window{100, -500, 200, 435};
  struct Case {
    const char* name;
    std::vector<Screen> screens;
    std::optional<Screen> main;
    double expected;
    bool asksMain;
  } cases[] = {
      {"the first of two that intersect",
       {Screen{{0, -600, 150, 600}, 3.0}, Screen{{0, -600, 1000, 1000}, 1.5}}, Screen{{}, 1.25}, 3.0, false},
      {"a later one when the first misses",
       {Screen{{2000, 0, 10, 10}, 3.0}, Screen{{250, -100, 10, 10}, 1.5}}, Screen{{}, 1.25}, 1.5, false},
      // Vertical extents 300..900 and -500..-65: no flip is made, so no overlap.
      {"frames compared without conversion", {Screen{{0, 300, 800, 600}, 3.0}}, Screen{{}, 1.25}, 1.25, true},
      {"a shared edge is no intersection", {Screen{{300, -500, 100, 100}, 3.0}}, Screen{{}, 1.25}, 1.25, true},
      {"no screens at all", {}, Screen{{}, 1.75}, 1.75, true},
      {"no main screen either", {Screen{{0, 300, 800, 600}, 3.0}}, std::nullopt, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.screenList = c.screens;
    fake.main = c.main;
    EXPECT_EQ(captureScale(fake, window), c.expected);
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
