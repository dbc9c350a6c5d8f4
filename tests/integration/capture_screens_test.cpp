// The X11 backend's screens: RandR monitors in a bottom-left-based space like
// the Mac's, all at one pixel per point.
#include <gtest/gtest.h>

#include "integration/x_session.h"
#include "platform/x11/x11_platform.h"

// Last: Xlib's macros (None, Status...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tapwright::testing {
namespace {

void addMonitor(Display* display, const char* name, int x, int y, int width, int height, bool primary) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
  monitor->name = XInternAtom(display, name, False);
  monitor->primary = primary;
  monitor->x = x;
  monitor->y = y;
  monitor->width = width;
  monitor->height = height;
  monitor->mwidth = width / 4;
  monitor->mheight = height / 4;
  XRRSetMonitor(display, DefaultRootWindow(display), monitor);
  XRRFreeMonitors(monitor);
}

TEST(ScreensOnX11, TheOneScreenOfAPlainServer) {
  XSession x(1300, 2700);
  x11::X11Platform platform;
  auto screens = platform.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, (Rect{0, 0, 1300, 2700}));
  EXPECT_EQ(screens[0].backingScaleFactor, 1.0);
  ASSERT_TRUE(platform.mainScreen());
  EXPECT_EQ(platform.mainScreen()->frame, (Rect{0, 0, 1300, 2700}));
}

TEST(ScreensOnX11, MonitorsAreFlippedAboutThePrimaryOne) {
  XSession x(1300, 2700);
  Display* display = XOpenDisplay(x.display().c_str());
  ASSERT_NE(display, nullptr);
  addMonitor(display, "upper", 0, 0, 1300, 1000, true);
  addMonitor(display, "lower", 0, 1000, 650, 1700, false);
  XSync(display, False);

  x11::X11Platform platform;
  std::vector<Rect> frames;
  for (const Screen& screen : platform.screens()) {
    frames.push_back(screen.frame);
    EXPECT_EQ(screen.backingScaleFactor, 1.0);
  }
  // The primary's bottom edge is y 0; a monitor below it lies at negative y.
  // (The server goes on listing its own whole-screen monitor after ours.)
  EXPECT_EQ(frames, (std::vector<Rect>{{0, 0, 1300, 1000}, {0, -1700, 650, 1700}, {0, -1700, 1300, 2700}}));
  ASSERT_TRUE(platform.mainScreen());
  EXPECT_EQ(platform.mainScreen()->frame, (Rect{0, 0, 1300, 1000}));
  XCloseDisplay(display);
}

TEST(ScreensOnX11, NoServerNoScreens) {
  std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", "", 1);
  x11::X11Platform platform;
  EXPECT_TRUE(platform.screens().empty());
  EXPECT_FALSE(platform.mainScreen());
  EXPECT_THROW(platform.shareableWindows(std::chrono::seconds(10)), PlatformError);
  if (previous.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", previous.c_str(), 1);
  }
}

}  // namespace
}  // namespace tapwright::testing
