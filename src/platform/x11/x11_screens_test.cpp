/*
 * Checks the screen layout and both lookups on made-up sizes and root values, so no X server is
 * needed. Layouts come from layOutScreens and are handed to the lookups, with roots set by hand
 * where a test needs them.
 */
#include "platform/x11/x11_screens.h"

#include <gtest/gtest.h>

namespace tapwright::x11 {
namespace {

std::vector<std::pair<int, int>> numbersAndColumns(const std::vector<PlacedScreen>& screens) {
  std::vector<std::pair<int, int>> result;
  for (const PlacedScreen& screen : screens) result.emplace_back(screen.number, screen.x);
  return result;
}

TEST(X11Screens, TheDefaultScreenStaysAtTheOriginAndTheOthersFollowInNumberOrder) {
  std::vector<ScreenSize> sizes{{1000, 800}, {600, 900}, {700, 500}};
  using Columns = std::vector<std::pair<int, int>>;
  EXPECT_EQ(numbersAndColumns(layOutScreens(0, sizes)), (Columns{{0, 0}, {1, 1000}, {2, 1600}}));
  // Screen 1 is 600 wide and goes first, so screen 0 starts at 600 and screen 2 at 600 + 1000 =
  // 1600.
  EXPECT_EQ(numbersAndColumns(layOutScreens(1, sizes)), (Columns{{1, 0}, {0, 600}, {2, 1600}}));
  EXPECT_EQ(numbersAndColumns(layOutScreens(2, sizes)), (Columns{{2, 0}, {0, 700}, {1, 1700}}));
  EXPECT_EQ(numbersAndColumns(layOutScreens(0, {{1300, 2700}})), (Columns{{0, 0}}));
  EXPECT_TRUE(layOutScreens(0, {}).empty());
}

TEST(X11Screens, APointBelongsToTheScreenWhoseColumnHoldsIt) {
  auto screens = layOutScreens(1, {{1000, 800}, {600, 900}});  // 1 at 0..599, 0 at 600..1599
  struct Case {
    int x;
    // A column's right edge is exclusive, so 599 and 600 fall on different screens; 1600 is the
    // first x past the last column.
    int number;
  } cases[] = {{0, 1}, {599, 1}, {600, 0}, {1599, 0}, {-50, 1}, {1600, 0}, {99999, 0}};
  for (const Case& c : cases) EXPECT_EQ(screenAt(screens, c.x).number, c.number) << c.x;
}

TEST(X11Screens, RootsAreFoundByWindow) {
  auto screens = layOutScreens(0, {{10, 10}, {10, 10}});
  // layOutScreens leaves both roots at 0, so they are told apart only once set here.
  screens[0].root = 0x100;
  screens[1].root = 0x200;
  ASSERT_NE(screenOfRoot(screens, 0x200), nullptr);
  EXPECT_EQ(screenOfRoot(screens, 0x200)->number, 1);
  EXPECT_EQ(screenOfRoot(screens, 0x300), nullptr);
}

}  // namespace
}  // namespace tapwright::x11
