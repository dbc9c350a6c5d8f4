// A private X server (Xvfb) and the stand-in app, for integration tests of the
// real X11 backend. Each test gets its own display, so tests can run in
// parallel and leave nothing behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tapwright::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const std::vector<std::string>& argv, const std::string& display);
  // Takes charge of a process started elsewhere.
  static ChildProcess adopt(pid_t pid) {
    ChildProcess child;
    child.pid_ = pid;
    return child;
  }
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  pid_t pid() const { return pid_; }
  bool running();
  // SIGTERM, then SIGKILL after a grace period; waits for the exit.
  void stop();

 private:
  pid_t pid_ = -1;
};

class XSession {
 public:
  // Starts Xvfb on a free display with a screen of the given size and sets
  // DISPLAY for this process (and so for the backend and the helper it spawns).
  explicit XSession(int width = 1600, int height = 3000);
  // Starts the server on this display (":N") instead of a free one: for a
  // server that comes back where an earlier one was.
  XSession(int width, int height, const std::string& display);
  // Starts Xvfb with one X screen per size (width, height), screen 0 first.
  explicit XSession(const std::vector<std::pair<int, int>>& screens);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display() const { return display_; }

  // Starts the stand-in with these extra arguments and waits until its window
  // is mapped. Returns the running child.
  ChildProcess startStandIn(const std::vector<std::string>& arguments = {});

  // Waits until a viewable top-level window whose WM_CLASS class is `windowClass`
  // exists (true) or the timeout passes (false).
  bool waitForWindowClass(const std::string& windowClass, int timeoutMs = 5000) const;
  bool waitForNoWindowClass(const std::string& windowClass, int timeoutMs = 5000) const;

 private:
  void start(int width, int height, const std::string& display);
  void startReachable(int width, int height, const std::string& display);
  ChildProcess server_;
  std::vector<std::pair<int, int>> moreScreens_;  // screens 1, 2...
  std::string display_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

// The stand-in's bundle identifier.
inline constexpr const char* kStandInClass = "com.apple.ScreenContinuity";

}  // namespace tapwright::testing
