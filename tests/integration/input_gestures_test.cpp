// Taps, long presses and swipes on a real X server: the stand-in receives them
// where the helper's own screenshot and OCR say the labels are, and the cursor
// ends where it was.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

struct GesturesOnX11 : ::testing::Test {
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--position", "260,140", "--log", log.path()});
  HelperSession helper;

  void ok(const json& request) {
    json reply = json::parse(helper.request(request.dump()));
    ASSERT_EQ(reply, json({{"id", nullptr}, {"ok", true}})) << request.dump();
  }

  // Press-to-release of the last press, in milliseconds, as the stand-in saw it.
  double lastPressMs() {
    auto presses = log.eventsOf("button-press");
    auto releases = log.eventsOf("button-release");
    if (presses.empty() || releases.empty()) return -1;
    return double(releases.back().micros - presses.back().micros) / 1000;
  }
};

TEST_F(GesturesOnX11, ATapAtTheCentreOfAnOcrBoxLandsOnThatLabel) {
  json elements = recognise(helper);  // also sets the scale to the screenshot's
  const char* labels[] = {"Maps", "Wallet", "Settings"};
  std::size_t taps = 0;
  for (const char* label : labels) {
    auto centre = centreOf(elements, label);
    ASSERT_TRUE(centre) << label << " not found in: " << allText(elements);
    moveCursor(1111, 2222);
    ok({{"cmd", "tap"}, {"x", centre->first}, {"y", centre->second}});
    auto logged = log.waitFor("tap", ++taps);
    ASSERT_EQ(logged.size(), taps);
    // The press arrived at the pixel under the box's centre, on that app.
    EXPECT_EQ(logged.back().fields,
              (std::vector<std::string>{std::to_string(int(std::floor(centre->first))),
                                        std::to_string(int(std::floor(centre->second))), label}));
    EXPECT_EQ(cursorPosition(), std::make_pair(1111, 2222)) << label;
    double pressed = lastPressMs();
    EXPECT_GT(pressed, 50) << label;
    EXPECT_LT(pressed, 1000) << label;
  }
  json after = recognise(helper);
  EXPECT_NE(allText(after).find("Tap Settings"), std::string::npos) << allText(after);
}

TEST_F(GesturesOnX11, ALongPressHoldsOnTheLabelAndIsSeenAsOne) {
  json elements = recognise(helper);
  auto clock = centreOf(elements, "Clock");
  ASSERT_TRUE(clock) << allText(elements);
  moveCursor(5, 7);
  ok({{"cmd", "long_press"}, {"x", clock->first}, {"y", clock->second}});
  auto logged = log.waitFor("long-press");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].fields.back(), "Clock");
  // 800 ms of hold and 50 ms of standing still: 850 ms with the button down.
  double pressed = lastPressMs();
  EXPECT_GT(pressed, 800);
  EXPECT_LT(pressed, 3000);
  // The dragged events of a long press do not move the pointer at all.
  auto place = [](const LoggedEvent& event) {
    return std::vector<std::string>(event.fields.begin(), event.fields.begin() + 3);  // button, x, y
  };
  EXPECT_EQ(place(log.eventsOf("button-press").back()), place(log.eventsOf("button-release").back()));
  EXPECT_EQ(cursorPosition(), std::make_pair(5, 7));
  EXPECT_NE(allText(recognise(helper)).find("Long press Clock"), std::string::npos);
}

TEST_F(GesturesOnX11, SwipesGoTheirWayInEighteenSteps) {
  recognise(helper);  // the screenshot's scale: one pixel per point
  struct Case {
    int x1, y1, x2, y2;
    const char* direction;
  } cases[] = {
      {195, 600, 195, 200, "up"},
      {195, 200, 195, 600, "down"},
      {330, 400, 60, 400, "left"},
      {60, 400, 330, 400, "right"},
  };
  std::size_t swipes = 0;
  for (const Case& c : cases) {
    moveCursor(900, 900);
    ok({{"cmd", "swipe"}, {"x1", c.x1}, {"y1", c.y1}, {"x2", c.x2}, {"y2", c.y2}});
    auto logged = log.waitFor("swipe", ++swipes);
    ASSERT_EQ(logged.size(), swipes);
    EXPECT_EQ(logged.back().fields,
              (std::vector<std::string>{c.direction, std::to_string(c.x1), std::to_string(c.y1),
                                        std::to_string(c.x2), std::to_string(c.y2)}));
    // Between press and release: one motion per step of 16 ms in 300 ms.
    auto all = log.events();
    std::size_t press = 0, release = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].kind == "button-press") press = i;
      if (all[i].kind == "button-release") release = i;
    }
    std::size_t motions = 0;
    for (std::size_t i = press; i < release; ++i) motions += all[i].kind == "motion";
    EXPECT_EQ(motions, 18u) << c.direction;
    double pressed = lastPressMs();
    EXPECT_GT(pressed, 320) << c.direction;
    EXPECT_LT(pressed, 3000) << c.direction;
    EXPECT_EQ(cursorPosition(), std::make_pair(900, 900)) << c.direction;
  }
  EXPECT_NE(allText(recognise(helper)).find("Swipe right"), std::string::npos);
}

TEST_F(GesturesOnX11, APressOutsideTheWindowIsRefusedAndReachesNothing) {
  recognise(helper);
  // 40 pixels left of the window: refused, so nothing is pressed on the root either.
  json reply = json::parse(helper.request(json({{"cmd", "tap"}, {"x", -40}, {"y", 100}}).dump()));
  EXPECT_EQ(reply["error"],
            "The point (-40, 100) lies outside the iPhone Mirroring window (390 x 844 pixels).");
  ok({{"cmd", "tap"}, {"x", 20}, {"y", 100}});
  auto taps = log.waitFor("tap");
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].fields[0], "20");
  EXPECT_EQ(log.eventsOf("button-press").size(), 1u);
}

// Without a server nothing can be posted, and the reply says why; with a
// server but no window, the other message. Neither leaves the helper stuck.
TEST(InputWithoutItsWindow, ReportsPermissionThenWindowAndKeepsServing) {
  {
    HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
    json reply = json::parse(helper.request(R"({"cmd":"tap","x":1,"y":2,"id":1})"));
    EXPECT_EQ(
        reply["error"],
        "Accessibility permission is missing. Allow the app running tapwright in System Settings > Privacy & "
        "Security > Accessibility.");
    EXPECT_EQ(helper.finish(), 0);
  }
  XSession x;
  HelperSession helper;
  for (const char* line : {R"({"cmd":"swipe","x1":1,"y1":2,"x2":3,"y2":4})", R"({"cmd":"type","text":"a"})",
                           R"({"cmd":"key","key":"nope"})"}) {
    json reply = json::parse(helper.request(line));
    EXPECT_EQ(
        reply["error"],
        "The iPhone Mirroring window is not open. Open iPhone Mirroring, connect to the iPhone and keep the "
        "window visible.")
        << line;
  }
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
