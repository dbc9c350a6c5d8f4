#include "capture/text_match.h"

#include <gtest/gtest.h>

namespace tapwright {
namespace {

TextElement element(std::string label, std::int64_t x, std::int64_t y, std::int64_t width = 60,
                    std::int64_t height = 20) {
  return TextElement{std::move(label), x, y, width, height, 0.9f};
}

std::vector<std::string> labels(const std::vector<TextElement>& elements) {
  std::vector<std::string> result;
  for (const auto& e : elements) result.push_back(e.label);
  return result;
}

TEST(ReadingOrder, RowsTopToBottomEachLeftToRightEvenWhenBoxesSitUnevenly) {
  // One row whose boxes are a few pixels apart vertically, listed out of order,
  // then a row below it, then a tall box whose centre lies in the first row.
  std::vector<TextElement> screen = {
      element("Photos", 200, 104),  element("Maps", 20, 300),   element("Camera", 110, 96),
      element("Settings", 20, 100), element("Clock", 110, 302), element("Tall", 300, 80, 40, 60),
  };
  EXPECT_EQ(labels(inReadingOrder(screen)),
            (std::vector<std::string>{"Settings", "Camera", "Photos", "Tall", "Maps", "Clock"}));
}

TEST(MatchingElements, ExactLabelsComeFirstThenContainmentIgnoringCaseEachInReadingOrder) {
  std::vector<TextElement> screen = {
      element("Wi-Fi settings", 20, 400), element("SETTINGS", 20, 200), element("Settings", 20, 300),
      element("Settings", 200, 100),      element("Setting", 20, 50),
  };
  struct Case {
    std::string text;
    bool exact;
    std::vector<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Settings", false, {"Settings", "Settings", "SETTINGS", "Wi-Fi settings"}},
           {"Settings", true, {"Settings", "Settings"}},
           {"settings", false, {"Settings", "SETTINGS", "Settings", "Wi-Fi settings"}},
           {"settings", true, {}},
           {"Bluetooth", false, {}},
       }) {
    auto matches = matchingElements(screen, c.text, c.exact);
    EXPECT_EQ(labels(matches), c.expected) << c.text << (c.exact ? " exact" : "");
  }
  // Reading order among the two exact ones: the higher one first.
  auto exact = matchingElements(screen, "Settings", true);
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].y, 100);
  EXPECT_EQ(exact[1].y, 300);
}

TEST(MatchingElements, FoldsUnicodeCaseAndCompositionAndSurvivesBytesThatAreNotUtf8) {
  std::vector<TextElement> screen = {element("ÉCOLE STRASSE", 0, 0), element("e\xCC\x81t\xC3\xA9", 0, 50),
                                     element("bad \xFF BYTES", 0, 100)};
  EXPECT_EQ(labels(matchingElements(screen, "école", false)), std::vector<std::string>{"ÉCOLE STRASSE"});
  EXPECT_EQ(labels(matchingElements(screen, "straße", false)), std::vector<std::string>{"ÉCOLE STRASSE"});
  // A decomposed é on screen matches a composed one in the query.
  EXPECT_EQ(labels(matchingElements(screen, "\xC3\xA9t\xC3\xA9", false)).size(), 1u);
  EXPECT_EQ(labels(matchingElements(screen, "bytes", false)), std::vector<std::string>{"bad \xFF BYTES"});
}

TEST(DescribeScreen, QuotesLabelsInReadingOrderAndCountsWhatIsLeftOut) {
  EXPECT_EQ(describeScreen({}), "no text");
  std::vector<TextElement> screen = {element("B", 100, 0), element("A", 0, 0), element("C", 0, 100)};
  EXPECT_EQ(describeScreen(screen), "\"A\", \"B\", \"C\"");
  EXPECT_EQ(describeScreen(screen, 2), "\"A\", \"B\" and 1 more");
}

TEST(CentreOf, IsTheMiddleOfTheBoxInFractionalPixels) {
  EXPECT_EQ(centreOf(element("x", 10, 20, 31, 15)), (PixelPoint{25.5, 27.5}));
}

}  // namespace
}  // namespace tapwright
