// The backend's one connection to the X server, made when first needed and made
// again after the server went away, so that each request sees the desktop as it
// is then. Xlib's default handlers would end the process on a protocol error
// (a window destroyed mid-query) or a lost connection; ours record the event
// and let the request go on.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tapwright::x11 {

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The live display, opening it when needed; null when no server answers
  // (DISPLAY unset or unreachable).
  Display* display();

  // The display without the round trip that display() spends on finding out
  // whether the server is still there: for streams of small requests (input
  // events) where that round trip would cost more than the request. A server
  // that went away is noticed by the next request that fails, and the call
  // after that opens a new connection.
  Display* displayUnchecked();

  // Waits until the server has handled every request sent so far; nothing
  // when no connection is open or it broke.
  void sync();

  // Protocol errors since the last call, as counted by our error handler.
  // Synchronises with the server first, so errors of earlier requests are in.
  int takeErrors();

  Atom atom(const char* name);

 private:
  void drop();
  Display* display_ = nullptr;
};

// Reads a property of 32-bit items (CARDINAL, WINDOW, ATOM...); empty when
// absent or of another format.
std::vector<unsigned long> cardinalProperty(Display* display, Window window, Atom property);
// The class part of WM_CLASS; empty when absent.
std::string windowClass(Display* display, Window window);

}  // namespace tapwright::x11
