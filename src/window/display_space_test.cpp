#include "window/display_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tapwright {
namespace {

// A 2x main display of 1512 x 982 points with a second display placed around
// it, as System Settings > Displays arranges them; frames in the bottom-left
// space as the platform gives them.
struct Arrangement {
  const char* name;
  Screen second;
  Rect secondInGlobal;
};

const Screen kMain{{0, 0, 1512, 982}, 2.0};

class DisplayArrangement : public ::testing::TestWithParam<Arrangement> {};

TEST_P(DisplayArrangement, SecondScreenLandsWhereTheWindowServerPutsIt) {
  std::vector<Screen> screens{kMain, GetParam().second};
  std::vector<Rect> frames = globalScreenFrames(screens);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (Rect{0, 0, 1512, 982}));
  EXPECT_EQ(frames[1], GetParam().secondInGlobal);

  // A window in the middle of the second display belongs to it, not to the main one.
  const Rect& g = GetParam().secondInGlobal;
  Rect window{g.x + g.width / 2 - 100, g.y + g.height / 2 - 200, 200, 400};
  auto screen = firstScreenIntersecting(screens, window);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->backingScaleFactor, 1.0);
  EXPECT_TRUE(liesOnAnyScreen({g.x + 1, g.y + 1}, screens));
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, DisplayArrangement,
    ::testing::Values(
        // A 1920 x 1080 display above the main one: higher y in Cocoa, negative in global space.
        Arrangement{"Above", {{-200, 982, 1920, 1080}, 1.0}, {-200, -1080, 1920, 1080}},
        Arrangement{"Below", {{100, -1080, 1920, 1080}, 1.0}, {100, 982, 1920, 1080}},
        Arrangement{"LeftNegativeX", {{-1920, -300, 1920, 1080}, 1.0}, {-1920, 202, 1920, 1080}},
        Arrangement{"Right", {{1512, 0, 1920, 1080}, 1.0}, {1512, -98, 1920, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplaySpace, WindowAcrossTwoDisplaysTakesTheFirstListed) {
  std::vector<Screen> screens{kMain, {{1512, 0, 1920, 1080}, 1.0}};
  EXPECT_EQ(firstScreenIntersecting(screens, {1400, 100, 300, 600})->backingScaleFactor, 2.0);
  std::vector<Screen> reversed{{{0, 0, 1920, 1080}, 1.0}, {{-1512, 0, 1512, 982}, 2.0}};
  EXPECT_EQ(firstScreenIntersecting(reversed, {-100, 100, 300, 600})->backingScaleFactor, 1.0);
}

TEST(DisplaySpace, WindowOnNoDisplayHasNoScreen) {
  std::vector<Screen> screens{kMain};
  EXPECT_FALSE(firstScreenIntersecting(screens, {2000, 0, 300, 600}));
  EXPECT_FALSE(firstScreenIntersecting({}, {0, 0, 300, 600}));
  // Touching the edge only is no overlap.
  EXPECT_FALSE(firstScreenIntersecting(screens, {1512, 0, 300, 600}));
}

TEST(DisplaySpace, PointsOnTheEdgesOfScreens) {
  std::vector<Screen> screens{kMain, {{1512, 0, 1920, 1080}, 1.0}};
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Point p;
    bool on;
  } cases[] = {
      {{0, 0}, true},          {{1511.9, 981.9}, true}, {{1512, 981.9}, true},  // the right display goes on
      {{-0.1, 10}, false},     {{10, 982}, false},      {{3432, 10}, false},     // past every edge
      {{1600, -98}, true},     {{1600, -98.5}, false},  {{nan, 10}, false},
      {{10, nan}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(liesOnAnyScreen(c.p, screens), c.on) << c.p.x << ", " << c.p.y;
  EXPECT_FALSE(liesOnAnyScreen({0, 0}, {}));
}

}  // namespace
}  // namespace tapwright
