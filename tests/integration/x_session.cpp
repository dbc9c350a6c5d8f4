#include "integration/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tapwright::testing {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Children keep quiet on the test's output, except what they print on errors.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  (void)keepFd;
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

bool hasWindowClass(Display* display, Window window, const std::string& windowClass, int depth) {
  XClassHint hint{};
  bool found = false;
  if (XGetClassHint(display, window, &hint)) {
    found = hint.res_class && windowClass == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  if (found || depth >= 2) return found;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i)
      found = hasWindowClass(display, children[i], windowClass, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

bool windowClassShown(const std::string& display, const std::string& windowClass) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
        found = hasWindowClass(d, children[i], windowClass, 0);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return found;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display)
    : pid_(spawn(argv, display)) {}

ChildProcess::~ChildProcess() { stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

XSession::XSession(int width, int height) { startReachable(width, height, ""); }

XSession::XSession(int width, int height, const std::string& display) {
  startReachable(width, height, display);
}

XSession::XSession(const std::vector<std::pair<int, int>>& screens)
    : moreScreens_(screens.begin() + 1, screens.end()) {
  startReachable(screens.front().first, screens.front().second, "");
}

// A server that reported its display is not always reachable there: while an
// earlier server on the same number shuts down it may remove the socket the new
// one just made. Such a server is replaced by a fresh one.
void XSession::startReachable(int width, int height, const std::string& display) {
  for (int attempt = 1;; ++attempt) {
    start(width, height, display);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Display* d = XOpenDisplay(display_.c_str())) {
        XCloseDisplay(d);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server_.stop();
    if (attempt == 3) throw std::runtime_error("Xvfb on " + display_ + " cannot be reached");
  }
}

void XSession::start(int width, int height, const std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // -displayfd: the server picks a free display and writes its number to fds[1].
  // -noreset: by default the server resets whenever its last client leaves, and
  // a client connecting during the reset is refused; tests connect and leave
  // all the time.
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> argv = {
      "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",   "0",          screen,  "-nolisten",
      "tcp",  "-noreset",   "+extension",           "Composite", "+extension", "XTEST", "+extension",
      "RANDR"};
  for (std::size_t i = 0; i < moreScreens_.size(); ++i) {
    std::string size =
        std::to_string(moreScreens_[i].first) + "x" + std::to_string(moreScreens_[i].second) + "x24";
    argv.insert(argv.begin() + 6 + 3 * static_cast<std::ptrdiff_t>(i),
                {"-screen", std::to_string(i + 1), size});
  }
  // With a display given, the server still reports it on the descriptor.
  if (!display.empty()) argv.insert(argv.begin() + 1, display);
  {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(rc));
    server_ = ChildProcess::adopt(pid);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 100) > 0) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  display_ = ":" + number;
  if (const char* previous = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    previousDisplay_ = previous;
  }
  setenv("DISPLAY", display_.c_str(), 1);
}

XSession::~XSession() {
  server_.stop();
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

ChildProcess XSession::startStandIn(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {TAPWRIGHT_STANDIN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string windowClass = kStandInClass;
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "--class") windowClass = arguments[i + 1];
  ChildProcess child(argv, display_);
  if (!waitForWindowClass(windowClass)) throw std::runtime_error("the stand-in did not show its window");
  // Give it a moment to draw its first frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return child;
}

bool XSession::waitForWindowClass(const std::string& windowClass, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (windowClassShown(display_, windowClass)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool XSession::waitForNoWindowClass(const std::string& windowClass, int timeoutMs) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!windowClassShown(display_, windowClass)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace tapwright::testing
