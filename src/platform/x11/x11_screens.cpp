/*
 * Lays the X screens side by side along one x axis and looks screens up in that layout. The
 * placement itself is plain arithmetic on sizes and leaves each root at 0; placedScreens then
 * fills the roots in, which a lookup by root depends on.
 */
#include "platform/x11/x11_screens.h"

#include <X11/Xlib.h>

namespace tapwright::x11 {

std::vector<PlacedScreen> layOutScreens(int defaultScreen, const std::vector<ScreenSize>& sizes) {
  std::vector<PlacedScreen> screens;
  int count = static_cast<int>(sizes.size());
  // An unknown default becomes screen 0. With no sizes it is 0 too, so the count check below must
  // keep it from being placed.
  if (defaultScreen < 0 || defaultScreen >= count) defaultScreen = 0;
  int x = 0;
  auto place = [&](int number) {
    const ScreenSize& size = sizes[static_cast<std::size_t>(number)];
    screens.push_back(PlacedScreen{number, 0, x, size.width, size.height});
    x += size.width;
  };
  if (count > 0) place(defaultScreen);
  for (int number = 0; number < count; ++number) {
    if (number != defaultScreen) place(number);
  }
  return screens;
}

std::vector<PlacedScreen> placedScreens(Display* display) {
  std::vector<ScreenSize> sizes;
  for (int number = 0; number < ScreenCount(display); ++number)
    sizes.push_back(ScreenSize{DisplayWidth(display, number), DisplayHeight(display, number)});
  std::vector<PlacedScreen> screens = layOutScreens(DefaultScreen(display), sizes);
  // Goes by number, not position: with default screen 1, the first entry is number 1.
  for (PlacedScreen& screen : screens) screen.root = RootWindow(display, screen.number);
  return screens;
}

const PlacedScreen* screenOfRoot(const std::vector<PlacedScreen>& screens, Window root) {
  for (const PlacedScreen& screen : screens) {
    if (screen.root == root) return &screen;
  }
  return nullptr;
}

const PlacedScreen& screenAt(const std::vector<PlacedScreen>& screens, int x) {
  const PlacedScreen* rightmost = &screens.front();
  for (const PlacedScreen& screen : screens) {
    if (x >= screen.x && x < screen.x + screen.width) return screen;
    if (screen.x > rightmost->x) rightmost = &screen;
  }
  // Columns leave no gaps from 0 on, so an x that reaches here is left or right of them all.
  return x < 0 ? screens.front() : *rightmost;
}

}  // namespace tapwright::x11
