#include "window/launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "common/helper_error.h"
#include "fake/fake_platform.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

constexpr const char* kBundle = "com.apple.ScreenContinuity";
constexpr std::int32_t kPid = 4242;
constexpr const char* kNotAvailable = "iPhone Mirroring is not available on this Mac (macOS 15 or later).";
constexpr const char* kNoWindow =
    "iPhone Mirroring opened but no window appeared. Check the app for a connection prompt.";

const Rect kPhoneFrame{120, 60, 390, 844};

// The calls after the open request, without their time stamps.
std::vector<std::string> callsAfterOpen(const FakePlatform& platform) {
  auto open = std::find_if(platform.calls.begin(), platform.calls.end(), [](const std::string& call) {
    return call.find(" openApplication ") != std::string::npos;
  });
  std::vector<std::string> after;
  if (open == platform.calls.end()) return after;
  for (auto it = open + 1; it != platform.calls.end(); ++it) after.push_back(it->substr(it->find(' ') + 1));
  return after;
}

struct LaunchTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};

  void SetUp() override { platform.appLocation = AppLocation{"/apps/mirroring.desktop"}; }

  // The app starts running when the open request completes, as a freshly
  // opened app would.
  void startAppOnOpen() {
    platform.onOpen = [this] { platform.runningApps[kBundle] = {RunningApp{kPid}}; };
  }

  // The HelperError message launch failed with, or "" when it returned.
  std::string failure() {
    try {
      launch(context);
    } catch (const HelperError& e) {
      return e.description();
    }
    return "";
  }
};

TEST_F(LaunchTest, AWindowAlreadyShownIsReturnedWithoutLookupOpenOrActivation) {
  platform.runningApps[kBundle] = {RunningApp{kPid}};
  platform.windows = std::vector<WindowEntry>{windowEntry(kPid, 0, kPhoneFrame, 77)};

  EXPECT_EQ(launch(context), (MirroringWindow{77, kPhoneFrame}));
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity", "@0 windowList"}));
}

TEST_F(LaunchTest, AnAppThatCannotBeLocatedIsReportedAndNothingIsOpened) {
  struct Case {
    const char* name;
    bool running;
    std::vector<WindowEntry> windows;
    std::vector<std::string> calls;
  } cases[] = {
      {"not running",
       false,
       {},
       {"@0 runningApplications com.apple.ScreenContinuity",
        "@0 urlForApplication com.apple.ScreenContinuity"}},
      // Running, but its only window is too narrow to be the mirroring window.
      {"running without a qualifying window",
       true,
       {windowEntry(kPid, 0, {0, 0, 100, 844}, 5)},
       {"@0 runningApplications com.apple.ScreenContinuity", "@0 windowList",
        "@0 urlForApplication com.apple.ScreenContinuity"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.calls.clear();
    platform.appLocation.reset();
    platform.runningApps.clear();
    if (c.running) platform.runningApps[kBundle] = {RunningApp{kPid}};
    platform.windows = c.windows;

    EXPECT_EQ(failure(), kNotAvailable);
    EXPECT_EQ(platform.calls, c.calls);
  }
}

TEST_F(LaunchTest, AnOpenErrorPassesThroughUnchangedWithNoWindowCheckAfterIt) {
  const std::string message =
      "The application \xe2\x80\x9ciPhone Mirroring\xe2\x80\x9d could not be launched.";
  platform.openError = message;
  try {
    launch(context);
    FAIL() << "launch returned";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.description(), message);
  }
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity",
                                                      "@0 urlForApplication com.apple.ScreenContinuity",
                                                      "@0 openApplication /apps/mirroring.desktop"}));
}

// An open request whose completion never comes is given up after 30 s on the
// clock, and the window is not looked for after it.
TEST_F(LaunchTest, AnOpenThatNeverFinishesIsGivenUpAfterThirtySeconds) {
  startAppOnOpen();
  platform.openNeverAnswers = true;
  EXPECT_EQ(failure(), "macOS did not finish opening iPhone Mirroring within 30 seconds.");
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"@0 runningApplications com.apple.ScreenContinuity",
                                                      "@0 urlForApplication com.apple.ScreenContinuity",
                                                      "@0 openApplication /apps/mirroring.desktop",
                                                      "@30000000 gave up waiting"}));
}

// An open request whose handler could not hand its outcome over (memory ran
// out there) fails this request with that failure; nothing is looked for after it.
TEST_F(LaunchTest, AnOpenHandlerThatThrowsFailsTheRequestWithWhatItThrew) {
  startAppOnOpen();
  platform.openCompletionThrows = true;
  EXPECT_THROW(launch(context), std::bad_alloc);
  EXPECT_EQ(callsAfterOpen(platform), std::vector<std::string>{});
}

TEST_F(LaunchTest, AWindowAtTheFourthCheckReturnsAfterExactlyThreeWaits) {
  startAppOnOpen();
  // Each check's window list holds a window numbered after the check, too
  // small until the fourth, so the result shows which check found it.
  platform.windowsOnCall = [](int call) {
    Rect frame = call >= 4 ? kPhoneFrame : Rect{0, 0, 90, 90};
    return std::optional(std::vector<WindowEntry>{windowEntry(kPid, 0, frame, 100 + call)});
  };

  EXPECT_EQ(launch(context), (MirroringWindow{104, kPhoneFrame}));
  EXPECT_EQ(platform.calls, (std::vector<std::string>{
                                "@0 runningApplications com.apple.ScreenContinuity",
                                "@0 urlForApplication com.apple.ScreenContinuity",
                                "@0 openApplication /apps/mirroring.desktop",
                                "@0 runningApplications com.apple.ScreenContinuity",
                                "@0 windowList",
                                "@0 suspend 250000000ns",
                                "@250000 runningApplications com.apple.ScreenContinuity",
                                "@250000 windowList",
                                "@250000 suspend 250000000ns",
                                "@500000 runningApplications com.apple.ScreenContinuity",
                                "@500000 windowList",
                                "@500000 suspend 250000000ns",
                                "@750000 runningApplications com.apple.ScreenContinuity",
                                "@750000 windowList",
                            }));
}

TEST_F(LaunchTest, NoWindowGivesSixtyChecksAndSixtyWaitsThenTheNoWindowMessage) {
  struct Case {
    const char* name;
    bool runningBeforeOpen;
    bool startsOnOpen;
    std::vector<std::string> check;  // the calls of one unsuccessful check and its wait
  } cases[] = {
      {"the app never starts",
       false,
       false,
       {"runningApplications com.apple.ScreenContinuity", "suspend 250000000ns"}},
      {"the app starts but shows no window",
       false,
       true,
       {"runningApplications com.apple.ScreenContinuity", "windowList", "suspend 250000000ns"}},
      // Already running without a qualifying window: the open request is still made.
      {"the app already runs without a qualifying window",
       true,
       false,
       {"runningApplications com.apple.ScreenContinuity", "windowList", "suspend 250000000ns"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fresh;
    fresh.appLocation = AppLocation{"/apps/mirroring.desktop"};
    if (c.runningBeforeOpen) fresh.runningApps[kBundle] = {RunningApp{kPid}};
    fresh.windows = std::vector<WindowEntry>{windowEntry(kPid, 0, {0, 0, 390, 100}, 9)};
    if (c.startsOnOpen) fresh.onOpen = [&fresh] { fresh.runningApps[kBundle] = {RunningApp{kPid}}; };
    Context freshContext{fresh, state};

    std::string message;
    try {
      launch(freshContext);
    } catch (const HelperError& e) {
      message = e.description();
    }
    EXPECT_EQ(message, kNoWindow);

    ASSERT_EQ(fresh.callsStartingWith({"openApplication"}).size(), 1u);
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) expected.insert(expected.end(), c.check.begin(), c.check.end());
    EXPECT_EQ(callsAfterOpen(fresh), expected);
    // The failure comes right after the 60th wait: 15 s of virtual time.
    EXPECT_EQ(fresh.nowMicroseconds, 15'000'000u);
  }
}

}  // namespace
}  // namespace tapwright
