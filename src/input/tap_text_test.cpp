#include "input/tap_text.h"

#include <gtest/gtest.h>

#include "common/helper_error.h"
#include "fake/screen_desktop.h"

namespace tapwright {
namespace {

using testing::ScreenDesktop;

struct TapTextTest : ::testing::Test, ScreenDesktop {
  TapTextTest() {
    show({{"Settings", 100, 200, 150, 50},
          {"Wi-Fi Settings", 100, 400, 300, 50},
          {"Settings", 500, 200, 150, 50},
          {"Photos", 300, 200, 100, 50}});
  }
  // The posted events without their time stamps.
  std::vector<std::string> posted() const {
    std::vector<std::string> events;
    for (const std::string& call : platform.callsStartingWith({"post"}))
      events.push_back(call.substr(call.find(' ') + 1));
    return events;
  }
  std::string failure(std::string_view text, std::int64_t occurrence, bool exact) {
    try {
      tapText(context, text, occurrence, exact);
    } catch (const HelperError& error) {
      return error.description();
    }
    return "(no failure)";
  }
};

TEST_F(TapTextTest, TapsTheCentreOfTheChosenMatchInScreenPoints) {
  struct Case {
    std::string text;
    std::int64_t occurrence;
    bool exact;
    std::string label;
    PixelPoint centre;
    std::string screenPoint;  // the scale is 2 and the window is at (100, 50)
  };
  for (const Case& c : std::vector<Case>{
           {"Settings", 1, false, "Settings", {175, 225}, "(187.5, 162.5)"},
           {"Settings", 2, false, "Settings", {575, 225}, "(387.5, 162.5)"},
           {"settings", 3, false, "Wi-Fi Settings", {250, 425}, "(225, 262.5)"},
           {"photo", 1, false, "Photos", {350, 225}, "(275, 162.5)"},
       }) {
    platform.calls.clear();
    TappedText tapped = tapText(context, c.text, c.occurrence, c.exact);
    EXPECT_EQ(tapped.element.label, c.label) << c.text << " " << c.occurrence;
    EXPECT_EQ(tapped.centre, c.centre) << c.text << " " << c.occurrence;
    const std::string& at = c.screenPoint;
    EXPECT_EQ(posted(), (std::vector<std::string>{"post mouse-moved " + at + " flags 0x0", "post mouse-down " + at + " flags 0x0",
                                                  "post mouse-up " + at + " flags 0x0"}))
        << c.text;
  }
}

TEST_F(TapTextTest, MissingTextIsRefusedBeforeAnyEventWithWhatTheScreenShows) {
  const std::string shows = "; the screen shows \"Settings\", \"Photos\", \"Settings\", \"Wi-Fi Settings\".";
  EXPECT_EQ(failure("Mail", 1, false), "No text matches \"Mail\"" + shows);
  EXPECT_EQ(failure("settings", 1, true), "No text is exactly \"settings\"" + shows);
  EXPECT_EQ(failure("Settings", 3, true), "Only 2 texts are exactly \"Settings\", not 3" + shows);
  EXPECT_EQ(failure("Photos", 2, false), "Only 1 text matches \"Photos\", not 2" + shows);
  EXPECT_EQ(failure("", 1, false), "\"text\" is empty.");
  EXPECT_EQ(failure("Photos", 0, false), "\"occurrence\" must be 1 or more.");
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace tapwright
