// The rules that keep input where it belongs: a press outside the window is
// refused, keys wait for the app to be in front, and the first tap of a fresh
// helper uses the scale its screenshot would have had.
#include <gtest/gtest.h>

#include <limits>

#include "capture/screenshot.h"
#include "common/helper_error.h"
#include "input/front_check.h"
#include "input/gestures.h"
#include "input/input_test_desktop.h"
#include "input/keyboard.h"
#include "input/press_inside.h"

namespace tapwright {
namespace {

using testing::at;
using testing::failureOf;
using testing::InputDesktop;

std::vector<std::string> withAfterPreparation(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all = InputDesktop::preparation();
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The window is 390 x 844 points at (100, 50); before any screenshot on a
// desktop without screens the scale is 2, so it is 780 x 1688 pixels.
TEST(PressOutsideTheWindow, IsRefusedBeforeAnyEventWithThePointAndTheWindowSize) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, y;
    const char* message;  // empty: inside
  } cases[] = {
      {0, 0, ""},
      {779.999, 1687.999, ""},
      {-20, 10, "The point (-20, 10) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {780, 10, "The point (780, 10) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {10, 1688, "The point (10, 1688) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {-0.001, 843.5,
       "The point (-0.001, 843.5) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {1e308, 10, "The point (1e+308, 10) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {10, -inf, "The point (10, -inf) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
      {nan, 10, "The point (nan, 10) lies outside the iPhone Mirroring window (780 x 1688 pixels)."},
  };
  for (const Case& c : cases) {
    std::vector<std::function<void(Context&)>> presses = {
        [&](Context& context) { tap(context, c.x, c.y); },
        [&](Context& context) {
          drag(context, {c.x, c.y}, {c.x, c.y}, 50, 800);
        },
        [&](Context& context) {
          drag(context, {c.x, c.y}, {100, 100}, 300, 0);
        },
    };
    for (auto& press : presses) {
      InputDesktop desktop;
      EXPECT_EQ(failureOf([&] { press(desktop.context); }), c.message) << c.x << ", " << c.y;
      if (*c.message) {
        // Checked after the preparation and the scale, before the cursor is read.
        EXPECT_EQ(desktop.platform.calls, withAfterPreparation({InputDesktop::scaleLookup()}));
      } else {
        EXPECT_EQ(desktop.platform.callsStartingWith({"post mouse-down"}).size(), 1u);
      }
    }
  }
}

TEST(PressOutsideTheWindow, TheWindowSizeIsInPixelsOfTheScaleInUse) {
  InputDesktop desktop;
  desktop.state.lastScale = 1.5;
  desktop.state.lastScaleMeasured = true;
  EXPECT_EQ(failureOf([&] { tap(desktop.context, 585, 1); }),
            "The point (585, 1) lies outside the iPhone Mirroring window (585 x 1266 pixels).");
  EXPECT_EQ(failureOf([&] { tap(desktop.context, 584.9, 1265.9); }), "");
}

TEST(PressOutsideTheWindow, ASwipeMayEndOutsideTheWindow) {
  InputDesktop desktop;
  drag(desktop.context, {300, 600}, {-400, 5000}, 0, 0);
  std::vector<std::string> dragged = desktop.platform.callsStartingWith({"post mouse-dragged"});
  ASSERT_EQ(dragged.size(), 8u);
  EXPECT_EQ(dragged.back(), at(190000, "post mouse-dragged (-100, 2550) flags 0x0"));
  EXPECT_EQ(desktop.platform.callsStartingWith({"post mouse-up"}),
            std::vector<std::string>{at(190000, "post mouse-up (-100, 2550) flags 0x0")});
}

TEST(PressOutsideTheWindow, LiesInsideTakesTheLowerEdgesAndLeavesTheUpperOnes) {
  Rect frame{10, 20, 30, 40};
  EXPECT_TRUE(liesInside({10, 20}, frame));
  EXPECT_TRUE(liesInside({39.999, 59.999}, frame));
  EXPECT_FALSE(liesInside({40, 30}, frame));
  EXPECT_FALSE(liesInside({20, 60}, frame));
  EXPECT_FALSE(liesInside({9.999, 30}, frame));
  // A frame given with negative sizes covers the same area.
  EXPECT_TRUE(liesInside({10, 20}, Rect{40, 60, -30, -40}));
  EXPECT_FALSE(liesInside({40, 60}, Rect{40, 60, -30, -40}));
}

TEST(ScaleBeforeTheFirstScreenshot, IsTheScaleAScreenshotWouldUseNow) {
  struct Case {
    std::vector<Screen> screens;
    std::optional<Screen> main;
    const char* press;  // where tap(100, 120) lands
    std::vector<std::string> asked;  // for the scale, then whether the point is on a screen
  } cases[] = {
      // A screen of scale 1 under the window: every X11 screen, a non-Retina Mac.
      {{Screen{{0, 0, 1600, 3000}, 1.0}},
       std::nullopt,
       "post mouse-down (200, 170) flags 0x0",
       {"@120000 screens", "@120000 screens"}},
      // The first screen that meets the window, not the main one.
      {{Screen{{0, 0, 1600, 3000}, 1.0}, Screen{{5000, 0, 100, 100}, 3.0}, Screen{{0, 0, 1600, 3000}, 4.0}},
       Screen{{0, 0, 10, 10}, 2.0},
       "post mouse-down (200, 170) flags 0x0",
       {"@120000 screens", "@120000 screens"}},
      // Neither: 2.
      {{},
       std::nullopt,
       "post mouse-down (150, 110) flags 0x0",
       {"@120000 screens", "@120000 mainScreen", "@120000 screens"}},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    desktop.platform.screenList = c.screens;
    desktop.platform.main = c.main;
    tap(desktop.context, 100, 120);
    EXPECT_EQ(desktop.platform.callsStartingWith({"post mouse-down"}),
              std::vector<std::string>{at(150000, c.press)});
    EXPECT_EQ(desktop.platform.callsStartingWith({"screens", "mainScreen"}), c.asked);
  }
  // No screen meets the window: the main screen's scale, and the point is on no screen.
  InputDesktop desktop;
  desktop.platform.screenList = {Screen{{0, 0, 1600, 3000}, 1.0}, Screen{{5000, 0, 100, 100}, 3.0}};
  desktop.platform.screenList.erase(desktop.platform.screenList.begin());
  desktop.platform.main = Screen{{0, 0, 10, 10}, 4.0};
  EXPECT_EQ(failureOf([&] { tap(desktop.context, 100, 120); }),
            "The point (100, 120) of the iPhone Mirroring window is not on any screen.");
  EXPECT_EQ(desktop.platform.callsStartingWith({"screens", "mainScreen"}),
            (std::vector<std::string>{"@120000 screens", "@120000 mainScreen", "@120000 screens"}));
}

TEST(ScaleBeforeTheFirstScreenshot, AScreenshotsScaleRulesAfterIt) {
  InputDesktop desktop;
  desktop.platform.shareable = {ShareableWindow{31}};
  desktop.platform.screenList = {Screen{{0, 0, 1600, 3000}, 1.0}};
  desktop.platform.capturedSize = std::make_pair(std::int64_t{780}, std::int64_t{1688});  // a scale of 2
  screenshot(desktop.context);
  EXPECT_TRUE(desktop.state.lastScaleMeasured);
  desktop.platform.calls.clear();
  desktop.platform.nowMicroseconds = 0;
  tap(desktop.context, 100, 120);
  EXPECT_EQ(desktop.platform.callsStartingWith({"post mouse-down"}),
            std::vector<std::string>{at(150000, "post mouse-down (150, 110) flags 0x0")});
  // Only whether the point is on a screen is asked, not the scale.
  EXPECT_EQ(desktop.platform.callsStartingWith({"screens", "mainScreen"}),
            std::vector<std::string>{"@120000 screens"});
}

TEST(KeysOnlyIntoTheFrontMostApp, GoOutAtOnceWhenTheAppIsInFront) {
  InputDesktop desktop;
  typeText(desktop.context, "a");
  EXPECT_EQ(desktop.platform.calls,
            withAfterPreparation({InputDesktop::frontCheck(), InputDesktop::keyboardCheck(),
                                  {at(120000, "prepareText 0061"), at(120000, "post key-down 0 flags 0x0 text 0061"),
                                   at(120000, "post key-up 0 flags 0x0 text 0061"), at(120000, "sleep 12000us")}}));
}

TEST(KeysOnlyIntoTheFrontMostApp, LookAgainEvery50MsUntilTheAppComesForward) {
  InputDesktop desktop;
  desktop.platform.frontmostOnCall = [](int call) {
    return call < 3 ? std::optional(RunningApp{99}) : std::optional(RunningApp{7});
  };
  // Not in front after the activation: asked in the documented way, then looked at again.
  key(desktop.context, "enter");
  EXPECT_EQ(desktop.platform.calls, withAfterPreparation({{
                                        at(120000, "runningApplications com.apple.ScreenContinuity"),
                                        at(120000, "frontmostApplication"),
                                        at(120000, "activateByOpening 7"),
                                        at(120000, "frontmostApplication"),
                                        at(120000, "sleep 50000us"),
                                        at(170000, "frontmostApplication"),
                                        at(170000, "keyboardHeldElsewhere"),
                                        at(170000, "post key-down 36 flags 0x0"),
                                        at(170000, "sleep 20000us"),
                                        at(190000, "post key-up 36 flags 0x0"),
                                        at(190000, "sleep 20000us"),
                                    }}));
}

TEST(KeysOnlyIntoTheFrontMostApp, SendNothingWhenTheAppStaysBehindFor500MsMore) {
  for (std::optional<RunningApp> front : {std::optional(RunningApp{99}), std::optional<RunningApp>()}) {
    for (auto command : {+[](Context& c) { typeText(c, "secret"); }, +[](Context& c) { key(c, "home"); }}) {
      InputDesktop desktop;
      desktop.platform.frontmostOnCall = [&](int) { return front; };
      EXPECT_EQ(failureOf([&] { command(desktop.context); }), kNotInFrontMessage);
      // Once before the documented activation, then at once and every 50 ms for 500 ms.
      EXPECT_EQ(desktop.platform.callsStartingWith({"frontmostApplication"}).size(), 12u);
      EXPECT_EQ(desktop.platform.callsStartingWith({"activateByOpening"}).size(), 1u);
      EXPECT_EQ(desktop.platform.callsStartingWith({"sleep 50000us"}).size(), 10u);
      EXPECT_TRUE(desktop.platform.callsStartingWith({"post", "no event"}).empty());
      EXPECT_EQ(desktop.platform.nowMicroseconds, 620000u);
    }
  }
}

TEST(KeysOnlyIntoTheFrontMostApp, AnAppThatQuitCannotComeForward) {
  InputDesktop desktop;
  // Its window is found, then it is gone: neither activated nor waited for.
  desktop.platform.windowsOnCall = [&](int) {
    desktop.platform.runningApps.clear();
    return std::optional(std::vector{testing::windowEntry(7, 0, {100, 50, 390, 844}, 31)});
  };
  EXPECT_EQ(failureOf([&] { typeText(desktop.context, "a"); }), kNotInFrontMessage);
  EXPECT_TRUE(desktop.platform.callsStartingWith({"frontmostApplication", "post", "activate"}).empty());
  EXPECT_EQ(desktop.platform.nowMicroseconds, 120000u);
}

TEST(KeysOnlyIntoTheFrontMostApp, AnUnknownKeyNameIsReportedWithoutWaiting) {
  InputDesktop desktop;
  desktop.platform.frontmostOnCall = [](int) { return std::optional(RunningApp{99}); };
  EXPECT_EQ(failureOf([&] { key(desktop.context, "escape"); }), R"(iPhone Mirroring has no "escape" key.)");
  EXPECT_EQ(desktop.platform.calls, InputDesktop::preparation());
}

}  // namespace
}  // namespace tapwright
