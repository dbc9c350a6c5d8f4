// A display of two X screens: the backend searches both for the window, the
// default screen first, and the other screen lies to the right of it.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "platform/x11/x11_platform.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

struct TwoXScreens : ::testing::Test {
  XSession x{{{1300, 2000}, {900, 1200}}};

  std::string screenOne() const { return x.display() + ".1"; }

  // The stand-in on one X screen; the helper sees it through its own display.
  ChildProcess standInOn(const std::string& display, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TAPWRIGHT_STANDIN);
    return ChildProcess(arguments, display);
  }

  // The status reply once it shows a window.
  static json statusWithWindow(HelperSession& helper) {
    json reply;
    for (int attempt = 0; attempt < 200; ++attempt) {
      reply = json::parse(helper.request(R"({"cmd":"status","id":0})"));
      if (!reply["window"].is_null()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return reply;
  }
};

TEST_F(TwoXScreens, TheOtherScreenLiesToTheRightOfTheDefaultOne) {
  x11::X11Platform platform;
  std::vector<Rect> frames;
  for (const Screen& screen : platform.screens()) frames.push_back(screen.frame);
  // Bottom-left based about the default screen: its bottom edge is y 0.
  EXPECT_EQ(frames, (std::vector<Rect>{{0, 0, 1300, 2000}, {1300, 800, 900, 1200}}));
  ASSERT_TRUE(platform.mainScreen());
  EXPECT_EQ(platform.mainScreen()->frame, (Rect{0, 0, 1300, 2000}));
}

TEST_F(TwoXScreens, AWindowOnTheOtherScreenIsFoundCapturedAndTapped) {
  StandInLog log;
  ChildProcess standIn = standInOn(screenOne(), {"--position", "40,30", "--log", log.path()});
  HelperSession helper;
  json status = statusWithWindow(helper);
  EXPECT_EQ(status["running"], true);
  json frame = json::parse(R"({"x":1340,"y":30,"width":390,"height":844})");
  EXPECT_EQ(status["window"], frame);
  EXPECT_EQ(json::parse(helper.request(R"({"cmd":"launch","id":1})")),
            json({{"id", 1}, {"ok", true}, {"window", frame}}));

  json shot = json::parse(helper.request(R"({"cmd":"screenshot","id":2})"));
  ASSERT_EQ(shot["ok"], true) << shot.dump();
  EXPECT_EQ(shot["width"], 390);
  EXPECT_EQ(shot["height"], 844);
  EXPECT_EQ(shot["scale"], 1);

  moveCursor(500, 600);  // on the default screen
  json tap = json::parse(helper.request(R"({"cmd":"tap","id":3,"x":100,"y":200})"));
  EXPECT_EQ(tap, json::parse(R"({"id":3,"ok":true})"));
  auto taps = log.waitFor("tap");
  ASSERT_EQ(taps.size(), 1u) << log.text();
  ASSERT_GE(taps[0].fields.size(), 2u) << log.text();
  EXPECT_EQ(taps[0].fields[0], "100");
  EXPECT_EQ(taps[0].fields[1], "200");
  // The pointer came back to the default screen, where it was.
  EXPECT_EQ(cursorPosition(), std::make_pair(500, 600));

  // Activation gave the window on the other screen the keyboard.
  EXPECT_EQ(json::parse(helper.request(R"({"cmd":"type","id":4,"text":"hi"})")),
            json::parse(R"({"id":4,"ok":true})"));
  log.waitFor("key-release", 2);
  EXPECT_EQ(log.typedCodePoints(), U"hi") << log.text();
  EXPECT_EQ(helper.finish(), 0);
}

TEST_F(TwoXScreens, TheDefaultScreenIsSearchedFirst) {
  // The app on the other screen runs first and has the larger window; the
  // one on the default screen is still the one found.
  ChildProcess other = standInOn(screenOne(), {"--position", "0,0", "--size", "500x1000"});
  HelperSession helper;
  ASSERT_EQ(statusWithWindow(helper)["window"]["x"], 1300);
  ChildProcess onDefault = standInOn(x.display(), {"--position", "40,30"});
  ASSERT_TRUE(x.waitForWindowClass(kStandInClass));
  json status = json::parse(helper.request(R"({"cmd":"status","id":1})"));
  EXPECT_EQ(status["window"], json::parse(R"({"x":40,"y":30,"width":390,"height":844})"));
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
