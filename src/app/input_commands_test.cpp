// The five input commands from request line to recorded events: the defaults
// and constants of the command table reach the gestures and the keyboard.
#include <gtest/gtest.h>

#include "app/handle.h"
#include "fake/handle_runner.h"
#include "input/input_test_desktop.h"

namespace tapwright {
namespace {

using testing::at;
using testing::InputDesktop;

struct InputCommandTest : ::testing::Test, InputDesktop {
  testing::HandleRunner runner;

  JsonObject run(const std::string& line) { return runner.run(context, line); }
};

TEST_F(InputCommandTest, EverySuccessfulInputCommandAnswersAnEmptyResult) {
  const char* lines[] = {
      R"({"cmd":"tap","x":1,"y":2})",
      R"({"cmd":"long_press","x":1,"y":2})",
      R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":100})",
      R"({"cmd":"type","text":""})",
      R"({"cmd":"key","key":"home"})",
  };
  for (const char* line : lines) EXPECT_EQ(run(line), JsonObject{}) << line;
}

TEST_F(InputCommandTest, LongPressHoldsForMsOr800AndMovesFor50) {
  struct Case {
    const char* line;
    const char* hold;
  } cases[] = {
      {R"({"cmd":"long_press","x":1,"y":2})", "sleep 800000us"},
      {R"({"cmd":"long_press","x":1,"y":2,"ms":1500})", "sleep 1500000us"},
      {R"({"cmd":"long_press","x":1,"y":2,"ms":"1500"})", "sleep 800000us"},
      {R"({"cmd":"long_press","x":1,"y":2,"ms":10})", "sleep 40000us"},
  };
  for (const Case& c : cases) {
    platform.calls.clear();
    run(c.line);
    std::vector<std::string> sleeps = platform.callsStartingWith({"sleep"});
    ASSERT_EQ(sleeps.size(), 12u) << c.line;  // 120, 30, hold, 8 steps, 30
    EXPECT_EQ(sleeps[2].substr(sleeps[2].find(' ') + 1), c.hold) << c.line;
    EXPECT_EQ(sleeps[3].substr(sleeps[3].find(' ') + 1), "sleep 6250us") << c.line;  // 50 ms over 8 steps
    for (const std::string& post : platform.callsStartingWith({"post"}))
      EXPECT_NE(post.find("(100.5, 51)"), std::string::npos) << post;
  }
}

TEST_F(InputCommandTest, SwipeMovesForMsOr300WithTheMinimumHold) {
  struct Case {
    const char* line;
    std::size_t steps;
    const char* stepWait;
  } cases[] = {
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":100})", 18, "sleep 16666us"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":100,"ms":0})", 8, "sleep 0us"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":100,"ms":1000})", 62, "sleep 16129us"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":100,"ms":null})", 18, "sleep 16666us"},
  };
  for (const Case& c : cases) {
    platform.calls.clear();
    run(c.line);
    std::vector<std::string> sleeps = platform.callsStartingWith({"sleep"});
    ASSERT_EQ(sleeps.size(), c.steps + 4) << c.line;
    EXPECT_EQ(sleeps[2].substr(sleeps[2].find(' ') + 1), "sleep 40000us") << c.line;
    EXPECT_EQ(sleeps[3].substr(sleeps[3].find(' ') + 1), c.stepWait) << c.line;
    EXPECT_EQ(platform.callsStartingWith({"post mouse-up"}).size(), 1u);
    EXPECT_NE(platform.callsStartingWith({"post mouse-up"})[0].find("(100, 100)"), std::string::npos);
  }
}

TEST_F(InputCommandTest, TooLongHoldsAndSwipesAreRefusedBeforeAnythingHappens) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {R"({"cmd":"long_press","x":1,"y":2,"ms":4294967.296})",
       R"(The hold time "ms" is too long: a long press holds for less than 4294967.296 ms.)"},
      {R"({"cmd":"swipe","x1":0,"y1":0,"x2":0,"y2":1,"ms":1e21})",
       R"(The duration "ms" is too long: a swipe lasts less than 147573952589676412928 ms.)"},
  };
  for (const Case& c : cases) {
    platform.calls.clear();
    try {
      run(c.line);
      ADD_FAILURE() << c.line;
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), c.message);
    }
    EXPECT_TRUE(platform.calls.empty()) << c.line;
  }
}

TEST_F(InputCommandTest, TypeAndKeyPassTheirTextThrough) {
  run(R"({"cmd":"type","text":"\u00e9\n"})");
  EXPECT_EQ(platform.callsStartingWith({"post"}),
            (std::vector<std::string>{
                at(120000, "post key-down 0 flags 0x0 text 00E9"), at(120000, "post key-up 0 flags 0x0 text 00E9"),
                at(132000, "post key-down 36 flags 0x0"), at(152000, "post key-up 36 flags 0x0")}));
  platform.calls.clear();
  try {
    run(R"({"cmd":"key","key":"Home"})");
    ADD_FAILURE();
  } catch (const HelperError& e) {
    EXPECT_EQ(e.description(), R"(iPhone Mirroring has no "Home" key.)");
  }
}

}  // namespace
}  // namespace tapwright
