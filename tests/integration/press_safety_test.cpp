// Presses on a real X server with a real window manager (openbox) and windows
// of the test's own: a window over part of the stand-in, a window hanging off
// the screen, the user's own hands on the mouse and the keyboard, and a helper
// ended in the middle of a long press.

// GoogleTest before any X header: X.h defines None, a name GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

std::string coveredMessage(int x, int y) {
  return "Another window covers the point (" + std::to_string(x) + ", " + std::to_string(y) +
         ") of the iPhone Mirroring window. Move it away and try again.";
}

// The test's own connection, kept open for the windows and keys it holds.
struct OwnDisplay {
  Display* display = XOpenDisplay(nullptr);
  OwnDisplay() {
    if (!display) throw std::runtime_error("cannot open the test's display");
  }
  ~OwnDisplay() { XCloseDisplay(display); }
};

// openbox on the test's display, until the test ends.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display) : process_({"openbox", "--sm-disable"}, display) {
    OwnDisplay own;
    Atom check = XInternAtom(own.display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int attempt = 0; attempt < 200; ++attempt) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(own.display, DefaultRootWindow(own.display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &after, &data);
      if (data) XFree(data);
      // The check window comes early in its start; it manages windows a
      // moment later.
      if (items == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("openbox did not start");
  }

 private:
  ChildProcess process_;
};

// A plain window of the test's that counts the presses and motions it gets.
class OwnWindow {
 public:
  enum class Kind { Normal, AlwaysOnTop, Popup };
  OwnWindow(Display* display, Kind kind, int x, int y, int width, int height) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = kind == Kind::Popup;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    window_ = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window_, &hints);
    XClassHint classHint{const_cast<char*>("cover"), const_cast<char*>("TapwrightCover")};
    XSetClassHint(display, window_, &classHint);
    if (kind == Kind::AlwaysOnTop) {
      Atom state = XInternAtom(display, "_NET_WM_STATE", False);
      Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
      XChangeProperty(display, window_, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&above), 1);
    }
    XMapRaised(display, window_);
    XSync(display, False);
    for (int attempt = 0; attempt < 200; ++attempt) {
      XWindowAttributes now{};
      XGetWindowAttributes(display, window_, &now);
      if (now.map_state == IsViewable) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The window manager places and stacks it a moment after mapping.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~OwnWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

  // Pointer events received since the last call.
  int pointerEvents() {
    XSync(display_, False);
    int count = 0;
    XEvent event;
    while (XCheckWindowEvent(display_, window_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, &event))
      ++count;
    return count;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

struct PressSafetyOnX11 : ::testing::Test {
  XSession x{1200, 1000};
  StandInLog log;

  json request(HelperSession& helper, const json& line) { return json::parse(helper.request(line.dump())); }
  static json ok() { return json({{"id", nullptr}, {"ok", true}}); }
  static json failure(const std::string& message) {
    return json({{"id", nullptr}, {"ok", false}, {"error", message}});
  }
  // The stand-in's frame as the helper reports it, once it is shown.
  json frame(HelperSession& helper) {
    json window;
    for (int attempt = 0; attempt < 200 && window.is_null(); ++attempt) {
      window = request(helper, {{"cmd", "status"}})["window"];
      if (window.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return window;
  }
};

// The stand-in 390 x 844 at (100, 50); a window of ours over its upper half.
// A press under the cover is refused and reaches neither window; one beside
// the cover lands in the stand-in.
TEST_F(PressSafetyOnX11, AWindowOverPartOfTheStandInTakesNoPressAndAPressBesideItLands) {
  WindowManager openbox(x.display());
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  json window = frame(helper);
  ASSERT_FALSE(window.is_null());
  int left = window["x"], top = window["y"];
  OwnDisplay own;
  for (OwnWindow::Kind kind : {OwnWindow::Kind::AlwaysOnTop, OwnWindow::Kind::Popup}) {
    OwnWindow cover(own.display, kind, left, top, 390, 400);
    cover.pointerEvents();
    std::size_t pressesBefore = log.eventsOf("button-press").size();
    EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 100}, {"y", 200}}), failure(coveredMessage(100, 200)));
    EXPECT_EQ(request(helper, {{"cmd", "swipe"}, {"x1", 100}, {"y1", 200}, {"x2", 100}, {"y2", 600}}),
              failure(coveredMessage(100, 200)));
    EXPECT_EQ(request(helper, {{"cmd", "long_press"}, {"x", 5}, {"y", 399}, {"ms", 100}}),
              failure(coveredMessage(5, 399)));
    EXPECT_EQ(cover.pointerEvents(), 0);
    EXPECT_EQ(log.eventsOf("button-press").size(), pressesBefore) << log.text();

    EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 100}, {"y", 700}}), ok());
    auto presses = log.waitFor("button-press", pressesBefore + 1);
    ASSERT_EQ(presses.size(), pressesBefore + 1);
    EXPECT_EQ(presses.back().fields[1], "100");
    EXPECT_EQ(presses.back().fields[2], "700");
    EXPECT_EQ(cover.pointerEvents(), 0);
  }
}

// The window hangs 200 points off the left edge: its left part is on no
// screen, where the server would move a press to the edge.
TEST_F(PressSafetyOnX11, ThePartOfTheWindowOffTheScreenTakesNoPress) {
  ChildProcess standIn = x.startStandIn({"--log", log.path(), "--position", "-200,50"});
  HelperSession helper;
  ASSERT_EQ(frame(helper)["x"], -200);
  EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 199.5}, {"y", 300}}),
            failure("The point (199.5, 300) of the iPhone Mirroring window is not on any screen."));
  EXPECT_TRUE(log.eventsOf("button-press").empty()) << log.text();
  EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 250}, {"y", 300}}), ok());
  auto presses = log.waitFor("button-press");
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].fields[1], "250");
}

// A second pointer on the display, as a second mouse is made one with the X
// Input extension, with a device of its own; its button is held through that
// device, not through the one the helper posts with.
class SecondMouse {
 public:
  explicit SecondMouse(Display* display) : display_(display) {
    XIAddMasterInfo add{};
    add.type = XIAddMaster;
    add.name = const_cast<char*>("hand");
    add.send_core = True;
    add.enable = True;
    XIChangeHierarchy(display, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
    XSync(display, False);
    int slave = -1;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (std::string(devices[i].name) == "hand XTEST pointer") slave = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    if (slave < 0) throw std::runtime_error("no second pointer");
    device_ = XOpenDevice(display, static_cast<XID>(slave));
    if (!device_) throw std::runtime_error("cannot open the second pointer");
  }
  ~SecondMouse() {
    XCloseDevice(display_, device_);
    XSync(display_, False);
  }
  void button(bool down) {
    XTestFakeDeviceButtonEvent(display_, device_, 1, down, nullptr, 0, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  XDevice* device_ = nullptr;
};

TEST_F(PressSafetyOnX11, AButtonTheUserHoldsRefusesEveryPressAndItsWindowGetsNothing) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  ASSERT_FALSE(frame(helper).is_null());
  OwnDisplay own;
  OwnWindow other(own.display, OwnWindow::Kind::Normal, 600, 100, 300, 300);
  SecondMouse mouse(own.display);
  moveCursor(700, 200);
  mouse.button(true);
  other.pointerEvents();
  const char* held = "A mouse button is held down. Release it and try again.";
  EXPECT_EQ(request(helper, {{"cmd", "swipe"}, {"x1", 100}, {"y1", 600}, {"x2", 100}, {"y2", 200}}),
            failure(held));
  EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 100}, {"y", 600}}), failure(held));
  EXPECT_EQ(other.pointerEvents(), 0);
  EXPECT_TRUE(log.eventsOf("button-press").empty()) << log.text();
  mouse.button(false);
  EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 100}, {"y", 600}}), ok());
  EXPECT_EQ(log.waitFor("button-press").size(), 1u);
}

TEST_F(PressSafetyOnX11, AShiftTheUserHoldsDoesNotRideOnThePress) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  ASSERT_FALSE(frame(helper).is_null());
  OwnDisplay own;
  KeyCode shift = XKeysymToKeycode(own.display, XK_Shift_L);
  XTestFakeKeyEvent(own.display, shift, True, CurrentTime);
  XSync(own.display, False);
  EXPECT_EQ(request(helper, {{"cmd", "tap"}, {"x", 100}, {"y", 600}}), ok());
  auto presses = log.waitFor("button-press");
  ASSERT_EQ(presses.size(), 1u);
  ASSERT_GE(presses[0].fields.size(), 4u);
  EXPECT_EQ(std::stoul(presses[0].fields[3], nullptr, 16) & (ShiftMask | ControlMask), 0u) << log.text();
  XTestFakeKeyEvent(own.display, shift, False, CurrentTime);
  XSync(own.display, False);
}

// SIGTERM (how hosts end a helper) in the middle of a 5 s long press: the
// button comes up before the process goes and the cursor is back.
TEST_F(PressSafetyOnX11, ATerminatedLongPressLeavesNoButtonDownAndTheCursorBack) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  ASSERT_FALSE(frame(helper).is_null());
  moveCursor(900, 800);
  helper.send(json({{"cmd", "long_press"}, {"x", 100}, {"y", 600}, {"ms", 5000}}).dump());
  ASSERT_EQ(log.waitFor("button-press").size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(helper.pid(), SIGTERM);
  EXPECT_EQ(helper.readLine(std::chrono::seconds(5)), std::nullopt);  // no reply: it ended
  EXPECT_EQ(log.waitFor("button-release").size(), 1u) << log.text();
  // The server reads what the helper sent before it went on its own time,
  // perhaps after this process has already asked where the cursor is.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (cursorPosition() != std::make_pair(900, 800) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(cursorPosition(), std::make_pair(900, 800));
  OwnDisplay own;
  Window root = None, child = None;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  XQueryPointer(own.display, DefaultRootWindow(own.display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                &mask);
  EXPECT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask), 0u);
}

}  // namespace
}  // namespace tapwright::testing
