#include "input/pointer_events.h"

#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "input/gestures.h"
#include "input/input_test_desktop.h"
#include "input/keyboard.h"
#include "input/prepare_input.h"

namespace tapwright {
namespace {

using testing::at;
using testing::InputDesktop;

struct PrepareInputTest : ::testing::Test, InputDesktop {
  std::string failure(void (*command)(Context&)) {
    try {
      command(context);
    } catch (const HelperError& e) {
      return e.description();
    }
    return "";
  }
};

TEST_F(PrepareInputTest, ChecksPermissionThenWindowThenActivatesAndSettles) {
  MirroringWindow window = prepareInput(context);
  EXPECT_EQ(window, (MirroringWindow{31, {100, 50, 390, 844}}));
  EXPECT_EQ(platform.calls, preparation());
  EXPECT_EQ(platform.nowMicroseconds, 120000u);
}

// Every input command stops at the first missing piece, before any event and
// without bringing anything to the front.
TEST_F(PrepareInputTest, EveryCommandReportsPermissionBeforeWindowAndPostsNothing) {
  void (*commands[])(Context&) = {
      [](Context& c) { tap(c, 1, 2); },
      [](Context& c) {
        drag(c, {1, 2}, {1, 2}, 50, 800);
      },
      [](Context& c) {
        drag(c, {0, 0}, {0, 100}, 300, 0);
      },
      [](Context& c) { typeText(c, "hello"); },
      [](Context& c) { key(c, "home"); },
      [](Context& c) { key(c, "no such key"); },
  };
  for (auto command : commands) {
    InputDesktop neither;
    neither.platform.accessibilityTrusted = false;
    neither.platform.windows = std::vector<WindowEntry>{};
    try {
      command(neither.context);
      ADD_FAILURE() << "succeeded without permission";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), kAccessibilityMissingMessage);
    }
    EXPECT_EQ(neither.platform.calls, (std::vector<std::string>{"@0 isProcessTrusted"}));

    InputDesktop noWindow;
    noWindow.platform.windows = std::vector<WindowEntry>{};
    try {
      command(noWindow.context);
      ADD_FAILURE() << "succeeded without a window";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), kWindowNotOpenMessage);
    }
    EXPECT_EQ(
        noWindow.platform.calls,
        (std::vector<std::string>{"@0 isProcessTrusted", "@0 runningApplications com.apple.ScreenContinuity",
                                  "@0 windowList"}));
  }
}

TEST_F(PrepareInputTest, AnAppThatQuitAfterTheLookupIsNotActivatedButTheWaitStillHappensAndNothingIsPressed) {
  int asked = 0;
  // The first query (the window lookup) sees the app, the second (activation) no longer does.
  platform.windowsOnCall = [&](int) {
    platform.runningApps.clear();
    ++asked;
    return std::optional(std::vector{testing::windowEntry(7, 0, {100, 50, 390, 844}, 31)});
  };
  // An app that is gone cannot be in front: nothing is pressed.
  EXPECT_THROW(tap(context, 0, 0), HelperError);
  EXPECT_EQ(asked, 1);
  std::vector<std::string> prefix(platform.calls.begin(), platform.calls.begin() + 5);
  EXPECT_EQ(prefix,
            (std::vector<std::string>{
                "@0 isProcessTrusted", "@0 runningApplications com.apple.ScreenContinuity", "@0 windowList",
                "@0 runningApplications com.apple.ScreenContinuity", "@0 sleep 120000us"}));
  EXPECT_TRUE(platform.callsStartingWith({"post"}).empty());
}

TEST(ToScreenPoint, AddsThePointOverTheLastScaleToTheFrameCorner) {
  struct Case {
    double scale, x, y;
    Point expected;
  } cases[] = {
      {2.0, 300, 600, {250, 350}},
      {1.0, 300, 600, {400, 650}},
      {2.0, 0, 0, {100, 50}},
      {2.0, -20, 10, {90, 55}},               // outside the window: not clamped
      {3.0, 10.5, 1, {103.5, 50 + 1.0 / 3}},  // not rounded
      {2.0, 1e6, -1e6, {500100, -499950}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toScreenPoint(c.x, c.y, {31, {100, 50, 390, 844}}, c.scale), c.expected)
        << c.scale << " " << c.x << "," << c.y;
  }
  // A frame with a negative size is read from its smallest corner.
  EXPECT_EQ(toScreenPoint(0, 0, {31, {500, 900, -390, -844}}, 2.0), (Point{110, 56}));
}

TEST(SleepMs, TruncatesToWholeMicrosecondsAndNeverGoesNegative) {
  struct Case {
    double ms;
    std::vector<std::string> sleeps;
  } cases[] = {
      {6.25, {"sleep 6250us"}},
      {300.0 / 18, {"sleep 16666us"}},
      {800.0004, {"sleep 800000us"}},
      {0.0004, {"sleep 0us"}},
      {0, {"sleep 0us"}},
      {-5, {"sleep 0us"}},
      {std::numeric_limits<double>::quiet_NaN(), {"sleep 0us"}},
      {4294967.295, {"sleep 4294967295us"}},
      // Longer than one platform sleep: honoured in pieces, not wrapped.
      {4294967.296 * 2 + 0.001, {"sleep 4294967295us", "sleep 4294967295us", "sleep 3us"}},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    sleepMs(desktop.context, c.ms);
    std::vector<std::string> recorded;
    for (const std::string& call : desktop.platform.calls)
      recorded.push_back(call.substr(call.find(' ') + 1));
    EXPECT_EQ(recorded, c.sleeps) << c.ms;
  }
}

TEST(Post, SkipsAnEventThePlatformDoesNotCreate) {
  InputDesktop desktop;
  desktop.platform.failEventCreations = {1};
  post(desktop.context, MouseEventType::LeftMouseDown, {1, 2});
  post(desktop.context, MouseEventType::LeftMouseUp, {1, 2});
  EXPECT_EQ(desktop.platform.calls,
            (std::vector<std::string>{"@0 no event mouse-down (1, 2)", "@0 post mouse-up (1, 2) flags 0x0"}));
}

TEST(Post, WithoutAnEventSourceEventsAreStillCreated) {
  InputDesktop desktop;
  desktop.state.eventSource.reset();
  post(desktop.context, MouseEventType::MouseMoved, {3, 4});
  EXPECT_EQ(desktop.platform.calls, (std::vector<std::string>{"@0 post mouse-moved (3, 4) sourceless flags 0x0"}));
}

TEST(WithCursorRestored, PutsTheCursorBackWhereItWas) {
  InputDesktop desktop;
  withCursorRestored(desktop.context, [&] { desktop.platform.warpCursor({1, 1}); });
  EXPECT_EQ(desktop.platform.calls, (std::vector<std::string>{"@0 createCursorEvent", "@0 warpCursor (1, 1)",
                                                              "@0 warpCursor (500, 400)"}));
}

TEST(WithCursorRestored, LeavesTheCursorAloneWhenItsPositionCannotBeRead) {
  InputDesktop desktop;
  desktop.platform.cursor.reset();
  bool ran = false;
  withCursorRestored(desktop.context, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(desktop.platform.calls, (std::vector<std::string>{"@0 createCursorEvent"}));
}

}  // namespace
}  // namespace tapwright
