#include "capture/wait_for_text.h"

#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "fake/screen_desktop.h"

namespace tapwright {
namespace {

using testing::ScreenDesktop;
using testing::ScreenText;

struct WaitForTextTest : ::testing::Test, ScreenDesktop {
  std::string failure(std::string_view text, std::int64_t timeoutMs) {
    try {
      waitForText(context, text, timeoutMs);
    } catch (const HelperError& error) {
      return error.description();
    }
    return "(no failure)";
  }
  std::vector<std::string> pauses() const { return platform.callsStartingWith({"suspend"}); }
};

TEST_F(WaitForTextTest, TextAlreadyThereIsFoundByTheFirstLookWithoutAPause) {
  show({{"Settings", 100, 200, 150, 50}});
  FoundText found = waitForText(context, "settings", 10000);
  EXPECT_EQ(found.element.label, "Settings");
  EXPECT_EQ(found.element.x, 100);
  EXPECT_EQ(found.element.y, 200);
  EXPECT_EQ(found.centre, (PixelPoint{175, 225}));
  EXPECT_EQ(found.waitedMs, 0);
  EXPECT_TRUE(pauses().empty());
  EXPECT_EQ(platform.callsStartingWith({"recognizeText"}).size(), 1u);
}

TEST_F(WaitForTextTest, LooksAfterEachPauseUntilTheTextAppears) {
  // Each recognition takes 300 ms of virtual time; the text shows from the
  // third look on.
  platform.recognitionMicroseconds = 300000;
  platform.observationsOnCall = [](int call) {
    std::vector<ScreenText> texts = {{"Loading", 100, 100, 200, 50}};
    if (call >= 3) texts.push_back({"Done", 100, 300, 100, 50});
    return ScreenDesktop::observations(texts);
  };
  FoundText found = waitForText(context, "Done", 10000);
  EXPECT_EQ(found.element.label, "Done");
  // Looks start at 0, 550 and 1100 ms.
  EXPECT_EQ(found.waitedMs, 1100);
  EXPECT_EQ(pauses(),
            (std::vector<std::string>{"@300000 suspend 250000000ns", "@850000 suspend 250000000ns"}));
}

TEST_F(WaitForTextTest, TimeoutNamesWhatTheLastLookSawAndTheLastPauseEndsAtTheDeadline) {
  platform.recognitionMicroseconds = 300000;
  platform.observationsOnCall = [](int call) {
    return ScreenDesktop::observations({{"Look " + std::to_string(call), 100, 100, 200, 50}});
  };
  EXPECT_EQ(failure("Done", 1000), "\"Done\" did not appear within 1000 ms; the screen shows \"Look 3\".");
  // Looks at 0, 550 and 1000 ms: the second pause is cut to the 150 ms left,
  // and the look made at the deadline is the last.
  EXPECT_EQ(pauses(),
            (std::vector<std::string>{"@300000 suspend 250000000ns", "@850000 suspend 150000000ns"}));
}

TEST_F(WaitForTextTest, ALookThatEndsAfterTheDeadlineIsTheLast) {
  platform.recognitionMicroseconds = 700000;
  EXPECT_EQ(failure("Done", 1000), "\"Done\" did not appear within 1000 ms; the screen shows no text.");
  EXPECT_EQ(pauses(), std::vector<std::string>{"@700000 suspend 250000000ns"});
  EXPECT_EQ(platform.nowMicroseconds, 1650000u);
}

TEST_F(WaitForTextTest, ZeroTimeoutLooksExactlyOnce) {
  EXPECT_EQ(failure("Done", 0), "\"Done\" did not appear within 0 ms; the screen shows no text.");
  EXPECT_EQ(platform.callsStartingWith({"recognizeText"}).size(), 1u);
  EXPECT_TRUE(pauses().empty());
}

TEST_F(WaitForTextTest, BadArgumentsFailBeforeAnyLook) {
  EXPECT_EQ(failure("", 1000), "\"text\" is empty.");
  EXPECT_EQ(failure("Done", -1), "\"timeout_ms\" must be from 0 to 60000.");
  EXPECT_EQ(failure("Done", 60001), "\"timeout_ms\" must be from 0 to 60000.");
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(WaitForTextTest, AFailedScreenshotEndsTheWaitWithItsOwnMessage) {
  platform.windows = std::vector<WindowEntry>{};
  std::string message = failure("Done", 10000);
  EXPECT_EQ(message.find("did not appear"), std::string::npos) << message;
  EXPECT_NE(message, "(no failure)");
  EXPECT_TRUE(pauses().empty());
}

}  // namespace
}  // namespace tapwright
