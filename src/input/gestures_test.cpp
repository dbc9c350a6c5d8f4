#include "input/gestures.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>

#include "common/helper_error.h"
#include "input/input_test_desktop.h"

namespace tapwright {
namespace {

using testing::at;
using testing::InputDesktop;

std::string num(double value) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string point(double x, double y) { return "(" + num(x) + ", " + num(y) + ")"; }

struct GestureTest : ::testing::Test, InputDesktop {};

TEST_F(GestureTest, TapTimeline) {
  tap(context, 300, 600);
  auto expected = preparation();
  for (const std::string& call : scaleLookup()) expected.push_back(call);
  for (const std::string& call : pressChecks("(250, 350)")) expected.push_back(call);
  expected.insert(expected.end(), {
                                      at(120000, "createCursorEvent"),
                                      at(120000, "post mouse-moved (250, 350) flags 0x0"),
                                      at(120000, "sleep 30000us"),
                                      at(150000, "post mouse-down (250, 350) flags 0x0"),
                                      at(150000, "sleep 60000us"),
                                      at(210000, "post mouse-up (250, 350) flags 0x0"),
                                      at(210000, "sleep 30000us"),
                                      at(240000, "warpCursor (500, 400)"),
                                  });
  EXPECT_EQ(platform.calls, expected);
}

TEST_F(GestureTest, DefaultLongPressTimeline) {
  drag(context, {300, 600}, {300, 600}, 50, 800);
  std::vector<std::string> expected = {
      at(120000, "createCursorEvent"), at(120000, "post mouse-moved (250, 350) flags 0x0"),
      at(120000, "sleep 30000us"),     at(150000, "post mouse-down (250, 350) flags 0x0"),
      at(150000, "sleep 800000us"),
  };
  for (int k = 0; k < 8; ++k) {
    expected.push_back(at(950000 + k * 6250, "post mouse-dragged (250, 350) flags 0x0"));
    expected.push_back(at(950000 + k * 6250, "sleep 6250us"));
  }
  expected.insert(expected.end(), {at(1000000, "post mouse-up (250, 350) flags 0x0"), at(1000000, "sleep 30000us"),
                                   at(1030000, "warpCursor (500, 400)")});
  EXPECT_EQ(afterPreparation(), expected);
  // The button is down for 850 ms.
}

TEST_F(GestureTest, DefaultSwipeTimeline) {
  drag(context, {300, 1200}, {300, 400}, 300, 0);
  std::vector<std::string> expected = {
      at(120000, "createCursorEvent"), at(120000, "post mouse-moved (250, 650) flags 0x0"),
      at(120000, "sleep 30000us"),     at(150000, "post mouse-down (250, 650) flags 0x0"),
      at(150000, "sleep 40000us"),
  };
  for (int k = 1; k <= 18; ++k) {
    // s + (e - s) * k/18, exactly as the movement is defined.
    double y = 650 + (250.0 - 650) * (static_cast<double>(k) / 18);
    expected.push_back(at(190000 + (k - 1) * 16666, "post mouse-dragged " + point(250, y) + " flags 0x0"));
    expected.push_back(at(190000 + (k - 1) * 16666, "sleep 16666us"));
  }
  expected.insert(expected.end(), {at(489988, "post mouse-up (250, 250) flags 0x0"), at(489988, "sleep 30000us"),
                                   at(519988, "warpCursor (500, 400)")});
  EXPECT_EQ(afterPreparation(), expected);
  // The last dragged event lands on the end point.
  EXPECT_EQ(platform.callsStartingWith({"post mouse-dragged"}).back(),
            at(473322, "post mouse-dragged (250, 250) flags 0x0"));
}

TEST_F(GestureTest, StepCountAndStepWaitFollowTheDuration) {
  struct Case {
    double durationMs;
    std::size_t steps;
    const char* wait;
  } cases[] = {
      {-1e300, 8, "sleep 0us"},   {-5, 8, "sleep 0us"},         {0, 8, "sleep 0us"},
      {50, 8, "sleep 6250us"},    {127, 8, "sleep 15875us"},    {143, 8, "sleep 17875us"},
      {144, 9, "sleep 16000us"},  {159.9, 9, "sleep 17766us"},  {160, 10, "sleep 16000us"},
      {300, 18, "sleep 16666us"}, {300.5, 18, "sleep 16694us"}, {1000, 62, "sleep 16129us"},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    drag(desktop.context, {0, 0}, {10, 20}, c.durationMs, 0);
    std::vector<std::string> steps = desktop.platform.callsStartingWith({"post mouse-dragged"});
    EXPECT_EQ(steps.size(), c.steps) << c.durationMs;
    std::vector<std::string> waits = desktop.platform.callsStartingWith({"sleep"});
    // 120 ms, 30 ms, the hold, the step waits, 30 ms.
    ASSERT_EQ(waits.size(), c.steps + 4) << c.durationMs;
    for (std::size_t i = 3; i < 3 + c.steps; ++i)
      EXPECT_EQ(waits[i].substr(waits[i].find(' ') + 1), c.wait) << c.durationMs;
  }
}

TEST(DragStepCount, CountsFull16MsStepsWithAMinimumOfEight) {
  EXPECT_EQ(dragStepCount(143.99), 8);
  EXPECT_EQ(dragStepCount(std::numeric_limits<double>::quiet_NaN()), 8);
  EXPECT_EQ(dragStepCount(-std::numeric_limits<double>::infinity()), 8);
  // The largest duration below 2^67 ms still has a count; 2^67 does not.
  EXPECT_EQ(dragStepCount(std::nextafter(147573952589676412928.0, 0)), 9223372036854774784);
  EXPECT_EQ(dragStepCount(147573952589676412928.0), std::nullopt);
  EXPECT_EQ(dragStepCount(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST_F(GestureTest, HoldIsAtLeast40MsAndTruncatedToMicroseconds) {
  struct Case {
    double holdMs;
    const char* wait;
  } cases[] = {
      {0, "sleep 40000us"},
      {-5, "sleep 40000us"},
      {39.9, "sleep 40000us"},
      {40, "sleep 40000us"},
      {800.0004, "sleep 800000us"},
      {1500, "sleep 1500000us"},
      {std::numeric_limits<double>::quiet_NaN(), "sleep 40000us"},
      {4294967.295, "sleep 4294967295us"},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    drag(desktop.context, {1, 2}, {1, 2}, 50, c.holdMs);
    std::vector<std::string> waits = desktop.platform.callsStartingWith({"sleep"});
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits[2].substr(waits[2].find(' ') + 1), c.wait) << c.holdMs;
  }
}

TEST_F(GestureTest, RefusesHoldsAndDurationsBeyondWhatCanBeWaitedBeforeTouchingAnything) {
  struct Case {
    double durationMs, holdMs;
    const char* message;
  } cases[] = {
      {50, 4294967.296, kHoldTooLongMessage},
      {50, 1e300, kHoldTooLongMessage},
      {50, std::numeric_limits<double>::infinity(), kHoldTooLongMessage},
      {147573952589676412928.0, 0, kSwipeTooLongMessage},
      {1e300, 0, kSwipeTooLongMessage},
      {std::numeric_limits<double>::infinity(), 0, kSwipeTooLongMessage},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    try {
      drag(desktop.context, {1, 2}, {3, 4}, c.durationMs, c.holdMs);
      ADD_FAILURE() << "accepted " << c.durationMs << " / " << c.holdMs;
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), c.message);
    }
    EXPECT_TRUE(desktop.platform.calls.empty());
  }
}

TEST_F(GestureTest, MissingEventsAreSkippedButEveryWaitStillHappens) {
  // Creation 1 is the moved event, 2 the press, 11 the release (8 steps between).
  platform.failEventCreations = {1, 2, 5, 11};
  drag(context, {300, 600}, {300, 600}, 50, 0);
  std::vector<std::string> posted = platform.callsStartingWith({"post", "no event"});
  EXPECT_EQ(posted.front(), at(120000, "no event mouse-moved (250, 350)"));
  EXPECT_EQ(posted[1], at(150000, "no event mouse-down (250, 350)"));
  EXPECT_EQ(posted[4], at(190000 + 2 * 6250, "no event mouse-dragged (250, 350)"));
  EXPECT_EQ(posted.back(), at(240000, "no event mouse-up (250, 350)"));
  EXPECT_EQ(platform.callsStartingWith({"post"}).size(), 7u);
  EXPECT_EQ(platform.calls.back(), at(270000, "warpCursor (500, 400)"));
}

TEST_F(GestureTest, WithoutACursorPositionTheGestureRunsAndTheCursorStaysPut) {
  platform.cursor.reset();
  tap(context, 300, 600);
  EXPECT_EQ(platform.callsStartingWith({"post"}).size(), 3u);
  EXPECT_TRUE(platform.callsStartingWith({"warpCursor"}).empty());
  EXPECT_EQ(platform.nowMicroseconds, 240000u);
}

TEST_F(GestureTest, AMissingEventSourceStillYieldsEvents) {
  state.eventSource.reset();
  tap(context, 300, 600);
  EXPECT_EQ(platform.callsStartingWith({"post"}),
            (std::vector<std::string>{at(120000, "post mouse-moved (250, 350) sourceless flags 0x0"),
                                      at(150000, "post mouse-down (250, 350) sourceless flags 0x0"),
                                      at(210000, "post mouse-up (250, 350) sourceless flags 0x0")}));
}

TEST_F(GestureTest, ALongPressNeverMovesAndASwipeLeavesNoStepBehind) {
  state.lastScale = 1.0;
  state.lastScaleMeasured = true;
  drag(context, {20, 10}, {20, 10}, 50, 0);
  for (const std::string& call : platform.callsStartingWith({"post"}))
    EXPECT_NE(call.find("(120, 60)"), std::string::npos) << call;

  InputDesktop desktop;
  desktop.state.lastScale = 1.0;
  desktop.state.lastScaleMeasured = true;
  drag(desktop.context, {0, 0}, {16, 32}, 0, 0);
  std::vector<std::string> steps = desktop.platform.callsStartingWith({"post mouse-dragged"});
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(steps.front(), at(190000, "post mouse-dragged (102, 54) flags 0x0"));  // t = 1/8: none at t = 0
  EXPECT_EQ(steps.back(), at(190000, "post mouse-dragged (116, 82) flags 0x0"));
}

}  // namespace
}  // namespace tapwright
