#include "platform/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <vector>

namespace tapwright::x11 {
namespace {

std::atomic<int> protocolErrors{0};
// The display whose connection broke; it is never used again.
std::atomic<Display*> brokenDisplay{nullptr};

int recordProtocolError(Display*, XErrorEvent*) {
  ++protocolErrors;
  return 0;
}

int recordLostConnection(Display* display) {
  brokenDisplay = display;
  return 0;
}

// Called after the I/O error handler; returning (instead of exiting) leaves the
// display marked dead, and every later Xlib call on it returns at once.
void keepRunningAfterLostConnection(Display* display, void*) { brokenDisplay = display; }

}  // namespace

Connection::Connection() {
  XSetErrorHandler(recordProtocolError);
  XSetIOErrorHandler(recordLostConnection);
}

Connection::~Connection() { drop(); }

void Connection::drop() {
  if (!display_) return;
  // A dead connection is not closed: closing it would talk to a server that is
  // gone. Its memory is the price of carrying on.
  if (brokenDisplay.load() != display_) XCloseDisplay(display_);
  display_ = nullptr;
}

Display* Connection::display() {
  if (display_ && brokenDisplay.load() == display_) drop();
  if (!display_) {
    display_ = XOpenDisplay(nullptr);
    if (display_) XSetIOErrorExitHandler(display_, keepRunningAfterLostConnection, nullptr);
  } else {
    // Ask the server something small to find out whether it is still there.
    XSync(display_, False);
    if (brokenDisplay.load() == display_) {
      drop();
      display_ = XOpenDisplay(nullptr);
      if (display_) XSetIOErrorExitHandler(display_, keepRunningAfterLostConnection, nullptr);
    }
  }
  return display_;
}

Display* Connection::displayUnchecked() {
  if (display_ && brokenDisplay.load() != display_) return display_;
  return display();
}

void Connection::sync() {
  if (display_ && brokenDisplay.load() != display_) XSync(display_, False);
}

int Connection::takeErrors() {
  sync();
  return protocolErrors.exchange(0);
}

Atom Connection::atom(const char* name) {
  Display* d = display();
  return d ? XInternAtom(d, name, False) : None;
}

std::vector<unsigned long> cardinalProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    auto* items = reinterpret_cast<unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

std::string windowClass(Display* display, Window window) {
  XClassHint hint{};
  std::string result;
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_class) result = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return result;
}

}  // namespace tapwright::x11
