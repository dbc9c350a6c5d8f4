// A press reaches the mirroring window or nothing: the checks made before the
// first event, in their order; a gesture that keeps its timing when posting
// takes time; and a held button given back however the process ends.
#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "input/front_check.h"
#include "input/gestures.h"
#include "input/input_test_desktop.h"
#include "input/pointer_events.h"
#include "input/press_inside.h"

namespace tapwright {
namespace {

using testing::at;
using testing::failureOf;
using testing::FakePlatform;
using testing::InputDesktop;

// One display of 400 x 2000 points at scale 2: the window (100, 50, 390, 844)
// hangs 90 points off its right edge, so agent x from 600 on is off screen.
struct CheckedDesktop : InputDesktop {
  CheckedDesktop() { platform.screenList = {Screen{{0, 0, 400, 2000}, 2.0}}; }
};

// Each press, with every check failing at first; the faults are mended one by
// one in the order the checks are made, so each message shows that the checks
// before it passed and that nothing was posted.
TEST(PressChecks, AreMadeInOrderAndEachRefusalPostsNothing) {
  using Press = std::function<void(Context&, double x, double y)>;
  std::vector<Press> presses = {
      [](Context& c, double x, double y) { tap(c, x, y); },
      [](Context& c, double x, double y) { drag(c, {x, y}, {x, y}, 50, 800); },
      [](Context& c, double x, double y) { drag(c, {x, y}, {0, 0}, 300, 0); },
  };
  for (const Press& press : presses) {
    CheckedDesktop desktop;
    FakePlatform& platform = desktop.platform;
    platform.frontmostOnCall = [](int) { return std::optional(RunningApp{99}); };
    platform.windowAt = [](Point) { return std::optional<std::uint32_t>(55); };
    platform.mouseButtonDown = true;
    double x = 650.5, y = 10;
    auto refusal = [&] {
      platform.calls.clear();
      platform.nowMicroseconds = 0;
      std::string message = failureOf([&] { press(desktop.context, x, y); });
      if (!message.empty()) {
        EXPECT_TRUE(platform.callsStartingWith({"post", "no event", "createCursorEvent", "warpCursor"}).empty())
            << message;
      }
      return message;
    };
    EXPECT_EQ(refusal(), "The point (650.5, 10) of the iPhone Mirroring window is not on any screen.");
    EXPECT_TRUE(platform.callsStartingWith({"frontmostApplication", "windowNumberAt"}).empty());
    x = 598;
    EXPECT_EQ(refusal(), kNotInFrontForPressMessage);
    EXPECT_EQ(platform.callsStartingWith({"activateByOpening"}).size(), 1u);
    EXPECT_TRUE(platform.callsStartingWith({"windowNumberAt"}).empty());
    platform.frontmostOnCall = nullptr;
    EXPECT_EQ(refusal(),
              "Another window covers the point (598, 10) of the iPhone Mirroring window. Move it away and try "
              "again.");
    // (598, 10) in pixels at scale 2 is (399, 55) on the screen.
    EXPECT_EQ(platform.callsStartingWith({"windowNumberAt"}), std::vector<std::string>{"@120000 windowNumberAt (399, 55)"});
    EXPECT_TRUE(platform.callsStartingWith({"anyMouseButtonDown"}).empty());
    // Nothing found where the window is counts as covered too.
    platform.windowAt = [](Point) { return std::optional<std::uint32_t>(); };
    EXPECT_EQ(refusal(),
              "Another window covers the point (598, 10) of the iPhone Mirroring window. Move it away and try "
              "again.");
    platform.windowAt = nullptr;
    EXPECT_EQ(refusal(), kButtonHeldMessage);
    platform.mouseButtonDown = false;
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(platform.callsStartingWith({"post mouse-down"}).size(), 1u);
  }
}

TEST(PressChecks, TheInsideCheckComesFirstAndOnlyThePressPointIsChecked) {
  CheckedDesktop desktop;
  desktop.platform.mouseButtonDown = true;
  EXPECT_EQ(failureOf([&] { tap(desktop.context, 780, 10); }),
            "The point (780, 10) lies outside the iPhone Mirroring window (780 x 1688 pixels).");
  EXPECT_TRUE(desktop.platform.callsStartingWith({"anyMouseButtonDown", "windowNumberAt"}).empty());

  // A swipe may end off screen and over other windows: the window that got
  // the press keeps the drag.
  desktop.platform.mouseButtonDown = false;
  desktop.platform.windowAt = [](Point p) { return std::optional<std::uint32_t>(p.y < 300 ? 31 : 55); };
  desktop.platform.calls.clear();
  desktop.platform.nowMicroseconds = 0;
  drag(desktop.context, {10, 10}, {5000, 5000}, 300, 0);
  EXPECT_EQ(desktop.platform.callsStartingWith({"windowNumberAt"}).size(), 1u);
  EXPECT_EQ(desktop.platform.callsStartingWith({"post mouse-up"}),
            std::vector<std::string>{at(489988, "post mouse-up (2600, 2550) flags 0x0")});
}

// Posting takes 4 ms each on a busy machine: the waits shrink by that much, so
// every event goes out when it would on an idle one.
TEST(GestureDeadlines, HoldWhenPostingTakesTime) {
  InputDesktop idle, busy;
  busy.platform.postMicroseconds = 4000;
  for (InputDesktop* desktop : {&idle, &busy}) {
    tap(desktop->context, 300, 600);
    drag(desktop->context, {300, 1200}, {300, 400}, 300, 0);
    drag(desktop->context, {300, 600}, {300, 600}, 50, 800);
  }
  auto posts = [](InputDesktop& desktop) { return desktop.platform.callsStartingWith({"post", "warpCursor"}); };
  EXPECT_EQ(posts(busy), posts(idle));
  EXPECT_EQ(busy.platform.callsStartingWith({"sleep 30000us"}).size(), 0u);
  EXPECT_EQ(busy.platform.callsStartingWith({"sleep 26000us"}).size(), 6u);  // after each move and each release
  EXPECT_EQ(busy.platform.callsStartingWith({"sleep 12666us"}).size(), 18u);  // the swipe's steps
}

TEST(GestureDeadlines, AGestureBehindItsTimeDoesNotWaitAtAll) {
  InputDesktop desktop;
  desktop.platform.postMicroseconds = 20000;  // longer than a 16.666 ms step
  drag(desktop.context, {300, 1200}, {300, 400}, 300, 0);
  auto sleeps = desktop.platform.callsStartingWith({"sleep"});
  // The preparation's 120 ms, after the move 10 ms, the hold 20 ms, then
  // steps that come late: none of them waits.
  EXPECT_EQ(sleeps.size(), 1u + 1 + 1 + 18 + 1);
  for (std::size_t i = 3; i < 3 + 18; ++i) EXPECT_NE(sleeps[i].find("sleep 0us"), std::string::npos) << sleeps[i];
}

// The ending of the process (a signal, the end of input) in the middle of a
// gesture: the button comes up where the pointer is, the cursor goes back to
// the user's place, and the gesture posts nothing more.
TEST(ReleaseOnTheWayOut, LetsGoOfTheButtonAndPutsTheCursorBack) {
  struct Case {
    const char* name;
    std::function<void(Context&)> gesture;
    int endingAfterSleep;  // the first is prepareInput's 120 ms
    std::string release;
  } cases[] = {
      {"long press, holding", [](Context& c) { drag(c, {300, 600}, {300, 600}, 50, 5000); }, 3,
       "post mouse-up (250, 350) flags 0x0"},
      {"swipe, half-way", [](Context& c) { drag(c, {300, 1200}, {300, 400}, 300, 0); }, 12,
       "post mouse-up (250, 450) flags 0x0"},
      {"tap, pressed", [](Context& c) { tap(c, 300, 600); }, 3, "post mouse-up (250, 350) flags 0x0"},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    int ended = 0;
    desktop.platform.onSleep = [&](int sleep) {
      if (sleep == c.endingAfterSleep) {
        ++ended;
        releaseHeldInput(desktop.context);
      }
    };
    c.gesture(desktop.context);
    ASSERT_EQ(ended, 1) << c.name;
    auto after = desktop.platform.callsStartingWith({"post", "warpCursor"});
    auto release = std::find_if(after.begin(), after.end(),
                                [&](const std::string& call) { return call.find(c.release) != std::string::npos; });
    ASSERT_NE(release, after.end()) << c.name;
    // The release and the cursor put back are the last things posted.
    ASSERT_EQ(after.end() - release, 2) << c.name;
    EXPECT_NE(release[1].find("warpCursor (500, 400)"), std::string::npos) << c.name;
  }
}

TEST(ReleaseOnTheWayOut, WithNothingHeldChangesNothingAndLaterGesturesPostNothing) {
  InputDesktop desktop;
  tap(desktop.context, 300, 600);
  desktop.platform.calls.clear();
  releaseHeldInput(desktop.context);
  releaseHeldInput(desktop.context);
  EXPECT_TRUE(desktop.platform.calls.empty());
  tap(desktop.context, 300, 600);
  EXPECT_TRUE(desktop.platform.callsStartingWith({"post", "warpCursor", "createCursorEvent"}).empty());
}

}  // namespace
}  // namespace tapwright
