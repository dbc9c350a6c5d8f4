// `launch` on a real X server: the stand-in is started from its desktop entry,
// found through the XDG data directories given to the helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "integration/x_session.h"
#include "process/helper_process.h"

// Last: Xlib defines macros (None, Status) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tapwright::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kNotAvailable = "iPhone Mirroring is not available on this Mac (macOS 15 or later).";
constexpr const char* kNoWindow =
    "iPhone Mirroring opened but no window appeared. Check the app for a connection prompt.";

// One argument of an Exec line: quoted when it holds a reserved character, and
// "%" doubled so it is not taken for a field code.
std::string execArgument(const std::string& argument) {
  std::string quoted;
  bool needsQuotes = argument.empty();
  for (char c : argument) {
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) needsQuotes = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  if (!needsQuotes) return quoted;
  // The entry's string values escape backslashes once more.
  std::string value = "\"";
  for (char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value + "\"";
}

// Private XDG data directories holding at most one entry for the stand-in's
// bundle identifier, and the environment that points the helper at them. A
// dbus-launch that only leaves a mark comes first on the PATH, and no session
// bus is reachable: a launch must not start one.
class DesktopEntries {
 public:
  DesktopEntries() {
    char pattern[] = "/tmp/tapwright-launch-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "system");
    fs::create_directories(root_ / "bin");
    fs::path dbusLaunch = root_ / "bin" / "dbus-launch";
    std::ofstream(dbusLaunch) << "#!/bin/sh\ntouch '" << busMark().string() << "'\nexit 1\n";
    fs::permissions(dbusLaunch, fs::perms::owner_all);
  }
  ~DesktopEntries() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes the shipped entry with this program on its Exec line and any extra lines.
  void write(const std::vector<std::string>& exec, const std::string& extraLines = "") const {
    std::ifstream in(std::string(TAPWRIGHT_SOURCE_DIR) +
                     "/tests/fixtures/com.apple.ScreenContinuity.desktop.in");
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    std::string line;
    for (const std::string& argument : exec) line += (line.empty() ? "" : " ") + execArgument(argument);
    entry.replace(entry.find("@EXEC@"), 6, line);
    std::ofstream(root_ / "data" / "applications" / "com.apple.ScreenContinuity.desktop")
        << entry << extraLines;
  }

  std::map<std::string, std::string> environment() const {
    return {{"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_DATA_DIRS", (root_ / "system").string()},
            {"PATH", (root_ / "bin").string() + ":" + std::getenv("PATH")},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"XDG_RUNTIME_DIR", ""},
            {"LC_ALL", "C"}};
  }

  fs::path busMark() const { return root_ / "dbus-launch-ran"; }

 private:
  fs::path root_;
};

// The _NET_WM_PID of every top-level window of the class.
std::vector<pid_t> windowPids(const std::string& display, const std::string& windowClass) {
  std::vector<pid_t> pids;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return pids;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XClassHint hint{};
      if (!XGetClassHint(d, children[i], &hint)) continue;
      bool matches = hint.res_class && windowClass == hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      if (!matches) continue;
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data && items == 1 && format == 32)
        pids.push_back(static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)));
      if (data) XFree(data);
    }
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return pids;
}

// The child processes of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

pid_t parentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fourth field, after the command name in parentheses.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// Our one child running the helper binary.
pid_t helperPid() {
  for (pid_t child : childrenOf(getpid())) {
    std::error_code error;
    if (fs::equivalent(fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error), TAPWRIGHT_BINARY,
                       error))
      return child;
  }
  return -1;
}

std::string environmentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The app GLib starts is orphaned at once; with this process as a subreaper
// it comes to us instead of init, so a test can check it, and whatever is left
// when the test ends (after the display is gone) is stopped and reaped here.
class InheritedChildren {
 public:
  InheritedChildren() { subreaper_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~InheritedChildren() {
    for (pid_t child : childrenOf(getpid())) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  bool active() const { return subreaper_; }

 private:
  bool subreaper_ = false;
};

struct LaunchOnX11 : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(inherited.active()); }

  InheritedChildren inherited;  // declared first: ends after the display is gone
  XSession x;
  DesktopEntries entries;
};

TEST_F(LaunchOnX11, StartsTheStandInFromItsDesktopEntryAndRepliesWithItsFrame) {
  entries.write({TAPWRIGHT_STANDIN, "--position", "40,30", "--title", "iPhone Mirroring (demo)"});
  HelperSession helper(entries.environment());
  json reply = json::parse(helper.request(R"({"cmd":"launch","id":1})"));
  EXPECT_EQ(reply, json::parse(R"({"id":1,"ok":true,"window":{"x":40,"y":30,"width":390,"height":844}})"));

  auto pids = windowPids(x.display(), kStandInClass);
  ASSERT_EQ(pids.size(), 1u);
  ChildProcess app = ChildProcess::adopt(pids[0]);
  // Not the helper's child, so never its zombie; and off the agent's pipes.
  EXPECT_EQ(parentOf(app.pid()), getpid());
  EXPECT_TRUE(childrenOf(helperPid()).empty());
  for (int fd : {0, 1, 2})
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(app.pid()) + "/fd/" + std::to_string(fd)),
              "/dev/null")
        << "fd " << fd;
  EXPECT_FALSE(fs::exists(entries.busMark())) << "the launch tried to start a session bus";
  EXPECT_EQ(environmentOf(app.pid()).find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos);

  reply = json::parse(helper.request(R"({"cmd":"status","id":2})"));
  EXPECT_EQ(reply["running"], true);
  EXPECT_EQ(reply["window"], json::parse(R"({"x":40,"y":30,"width":390,"height":844})"));
  EXPECT_EQ(helper.finish(), 0);
}

// A line of /proc/PID/status ("SigBlk", "SigIgn"...), its value only.
std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return "";
}

// The helper blocks the ending signals for a thread of its own and ignores
// SIGPIPE; the app it starts must not inherit either, or Ctrl-C and
// `kill -TERM` would no longer end it.
TEST_F(LaunchOnX11, TheStartedAppBlocksAndIgnoresNoSignalAndEndsOnSigterm) {
  entries.write({TAPWRIGHT_STANDIN});
  HelperSession helper(entries.environment());
  ASSERT_EQ(json::parse(helper.request(R"({"cmd":"launch","id":1})"))["ok"], true);
  auto pids = windowPids(x.display(), kStandInClass);
  ASSERT_EQ(pids.size(), 1u);
  pid_t app = pids[0];
  // The helper itself does block them: the test would prove nothing otherwise.
  EXPECT_NE(statusField(helperPid(), "SigBlk"), "0000000000000000");
  EXPECT_EQ(statusField(app, "SigBlk"), "0000000000000000");
  // Of the ignored ones, those the helper sets; the C library keeps a signal
  // of its own (32) out of reach of any program.
  unsigned long long ignored = std::stoull(statusField(app, "SigIgn"), nullptr, 16);
  for (int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM})
    EXPECT_EQ(ignored & (1ULL << (signal - 1)), 0u) << "signal " << signal;
  ASSERT_EQ(kill(app, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(app, &status, 0), app);
  EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
  EXPECT_TRUE(x.waitForNoWindowClass(kStandInClass));
  EXPECT_EQ(helper.finish(), 0);
}

TEST_F(LaunchOnX11, AWindowAlreadyShownIsReturnedAndNothingIsOpened) {
  auto shown = x.startStandIn({"--size", "400x800", "--position", "300,200"});
  entries.write({TAPWRIGHT_STANDIN, "--position", "0,0"});
  HelperSession helper(entries.environment());
  json reply = json::parse(helper.request(R"({"cmd":"launch","id":"a"})"));
  EXPECT_EQ(reply,
            json::parse(R"({"id":"a","ok":true,"window":{"x":300,"y":200,"width":400,"height":800}})"));
  EXPECT_TRUE(childrenOf(helperPid()).empty());
  EXPECT_EQ(windowPids(x.display(), kStandInClass), std::vector<pid_t>{shown.pid()});
}

// A script that the kernel refuses to run: its interpreter does not exist.
class ScriptWithoutInterpreter {
 public:
  ScriptWithoutInterpreter() {
    char pattern[] = "/tmp/tapwright-script-XXXXXX";
    folder_ = mkdtemp(pattern);
    std::ofstream(path()) << "#!/nonexistent/tapwright-interpreter\nexit 0\n";
    fs::permissions(path(), fs::perms::owner_all);
  }
  ~ScriptWithoutInterpreter() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string path() const { return (folder_ / "standin.sh").string(); }

 private:
  fs::path folder_;
};

TEST_F(LaunchOnX11, FailuresBeforeAnyWaitAreReportedAtOnce) {
  ScriptWithoutInterpreter script;
  struct Case {
    const char* name;
    std::vector<std::string> exec;
    std::string extraLines;
    std::string error;
  } cases[] = {
      {"no entry", {}, "", kNotAvailable},
      {"its program is not installed", {"/nonexistent/tapwright-standin"}, "", kNotAvailable},
      {"hidden entry", {TAPWRIGHT_STANDIN}, "Hidden=true\n", kNotAvailable},
      // The launcher's own words, unchanged.
      {"launcher error",
       {TAPWRIGHT_STANDIN},
       "Path=/nonexistent/tapwright\n",
       "Failed to change to directory \xe2\x80\x9c/nonexistent/tapwright\xe2\x80\x9d (No such file or "
       "directory)"},
      // The program exists but cannot be executed: the system's reason, at once.
      {"program that cannot start",
       {script.path(), "--position", "0,0"},
       "",
       "Failed to execute child process \xe2\x80\x9c" + script.path() +
           "\xe2\x80\x9d (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopEntries caseEntries;
    if (!c.exec.empty()) caseEntries.write(c.exec, c.extraLines);
    HelperSession helper(caseEntries.environment());
    auto start = Clock::now();
    json reply = json::parse(helper.request(R"({"cmd":"launch","id":7})"));
    EXPECT_EQ(reply, json({{"id", 7}, {"ok", false}, {"error", c.error}}));
    // Well short of the 15 s a wait for the window would take.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(childrenOf(helperPid()).empty());
    EXPECT_TRUE(windowPids(x.display(), kStandInClass).empty());
  }
}

TEST_F(LaunchOnX11, RequestsWrittenWhileLaunchWaitsAreAnsweredAfterItInOrder) {
  // The entry's program ends without a window; the test shows one itself
  // while the helper waits.
  entries.write({"true"});
  HelperSession helper(entries.environment());
  helper.send(R"({"cmd":"launch","id":1})");
  helper.send(R"({"cmd":"status","id":2})");
  helper.send(R"({"cmd":"launch","id":3})");
  EXPECT_EQ(helper.readLine(std::chrono::milliseconds(1200)), std::nullopt) << "answered while launch waited";

  auto shown = x.startStandIn({"--position", "10,20"});
  json frame = json::parse(R"({"x":10,"y":20,"width":390,"height":844})");
  json first = json::parse(helper.readLine(std::chrono::seconds(30)).value_or("null"));
  EXPECT_EQ(first, json({{"id", 1}, {"ok", true}, {"window", frame}}));
  json second = json::parse(helper.readLine().value_or("null"));
  EXPECT_EQ(second["id"], 2);
  EXPECT_EQ(second["window"], frame);  // read only after the window came
  json third = json::parse(helper.readLine().value_or("null"));
  EXPECT_EQ(third, json({{"id", 3}, {"ok", true}, {"window", frame}}));
  EXPECT_EQ(helper.finish(), 0);
}

TEST_F(LaunchOnX11, AProgramThatShowsNoWindowGivesTheNoWindowMessageAfterAbout15Seconds) {
  entries.write({"true"});
  HelperSession helper(entries.environment());
  auto start = Clock::now();
  json reply = json::parse(helper.request(R"({"cmd":"launch","id":1})", std::chrono::seconds(90)));
  auto elapsed = Clock::now() - start;
  EXPECT_EQ(reply, json({{"id", 1}, {"ok", false}, {"error", kNoWindow}}));
  EXPECT_GE(elapsed, std::chrono::milliseconds(14900));
  EXPECT_LT(elapsed, std::chrono::seconds(60));
}

}  // namespace
}  // namespace tapwright::testing
