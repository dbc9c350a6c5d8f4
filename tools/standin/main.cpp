// tapwright-standin: a phone-shaped X11 window that stands in for iPhone
// Mirroring in the tests and the demo. Its WM_CLASS class is the bundle
// identifier the helper looks for, and it sets _NET_WM_PID.
//
//   tapwright-standin [--size WxH] [--position X,Y] [--class NAME] [--no-pid]
//                     [--title TEXT] [--plain] [--photos] [--log FILE] [--lag-ms N]
//                     [--busy-ms N]
//
// It shows what it receives (standin_input.h); --log FILE also appends one
// line per input event to FILE. --lag-ms N handles every event N ms after it
// was taken from the connection, the way a busy app gets to its events late:
// keys are then looked up with the keymap as it is by then. --busy-ms N spends
// N ms on every event, so a fast sender leaves it further and further behind;
// it reads its events as any Xlib client with XKB does (one at a time, keys
// looked up with XLookupString), so what such a client would lose, it loses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "standin_input.h"
#include "standin_screen.h"

namespace {

struct Options {
  int width = 390;
  int height = 844;
  int x = 100;
  int y = 50;
  std::string windowClass = "com.apple.ScreenContinuity";
  std::string title = "iPhone Mirroring";
  bool setPid = true;
  bool plain = false;  // an empty window, for overlap tests
  bool photos = false;  // photo-like pixels behind the apps
  std::string logPath;
  int lagMs = 0;
  int busyMs = 0;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "missing value for %s\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--size") {
      std::sscanf(value().c_str(), "%dx%d", &options.width, &options.height);
    } else if (arg == "--position") {
      std::sscanf(value().c_str(), "%d,%d", &options.x, &options.y);
    } else if (arg == "--class") {
      options.windowClass = value();
    } else if (arg == "--title") {
      options.title = value();
    } else if (arg == "--no-pid") {
      options.setPid = false;
    } else if (arg == "--photos") {
      options.photos = true;
    } else if (arg == "--plain") {
      options.plain = true;
    } else if (arg == "--log") {
      options.logPath = value();
    } else if (arg == "--busy-ms") {
      options.busyMs = std::atoi(value().c_str());
    } else if (arg == "--lag-ms") {
      options.lagMs = std::atoi(value().c_str());
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      std::exit(2);
    }
  }
  return options;
}

long long nowMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "tapwright-standin: cannot open display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), options.x, options.y, options.width,
                          options.height, 0, BlackPixel(display, screen), WhitePixel(display, screen));

  XClassHint classHint{};
  std::string name = "standin";
  classHint.res_name = name.data();
  classHint.res_class = options.windowClass.data();
  XSetClassHint(display, window, &classHint);
  XStoreName(display, window, options.title.c_str());
  if (options.setPid) {
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  }
  // Keep the requested place and size even under a window manager.
  XSizeHints hints{};
  hints.flags = PPosition | PSize | USPosition | USSize | PMinSize | PMaxSize;
  hints.x = options.x;
  hints.y = options.y;
  hints.width = hints.min_width = hints.max_width = options.width;
  hints.height = hints.min_height = hints.max_height = options.height;
  XSetWMNormalHints(display, window, &hints);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);

  XSelectInput(display, window,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
  XMapWindow(display, window);

  {
    // The screen and its fonts belong to the display: they go before it does.
    standin::PhoneScreen phone(display, window, options.width, options.height, options.plain,
                                options.photos);
    standin::InputReactions reactions(display, options.logPath);
    XFlush(display);

    int fd = ConnectionNumber(display);
    // Events taken from the connection and when; handled once they are lagMs old.
    std::deque<std::pair<XEvent, long long>> waiting;
    while (!stopRequested) {
      if (options.lagMs == 0) {
        // As an ordinary Xlib client reads: one event at a time, each taken
        // once the last is done with. Xlib reads the connection only when its
        // queue runs dry (or while it waits for a reply), and its XKB support
        // notes a keymap change when the notification is read, then fetches
        // the changed keys at its next key lookup.
        while (!stopRequested && XPending(display)) {
          XEvent event;
          XNextEvent(display, &event);
          if (options.busyMs > 0) usleep(static_cast<useconds_t>(options.busyMs) * 1000);
          if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            stopRequested = 1;
            break;
          }
          reactions.handle(event, phone);
          phone.handle(event);
        }
        if (stopRequested) break;
        phone.redrawIfNeeded();
        XFlush(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval timeout{0, 50000};
        select(fd + 1, &readable, nullptr, nullptr, &timeout);
        continue;
      }
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        waiting.emplace_back(event, nowMicros());
      }
      long long waitMicros = 50000;
      while (!waiting.empty() && !stopRequested) {
        long long due = waiting.front().second + options.lagMs * 1000LL;
        long long now = nowMicros();
        if (due > now) {
          waitMicros = std::min(waitMicros, due - now);
          break;
        }
        XEvent event = waiting.front().first;
        waiting.pop_front();
        if (options.busyMs > 0) usleep(static_cast<useconds_t>(options.busyMs) * 1000);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
          stopRequested = 1;
          break;
        }
        reactions.handle(event, phone);
        phone.handle(event);
      }
      if (stopRequested) break;
      phone.redrawIfNeeded();
      XFlush(display);
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(fd, &readable);
      timeval timeout{static_cast<time_t>(waitMicros / 1000000),
                      static_cast<suseconds_t>(waitMicros % 1000000)};
      select(fd + 1, &readable, nullptr, nullptr, &timeout);
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
