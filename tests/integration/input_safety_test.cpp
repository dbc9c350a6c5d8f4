// Input on a real X server when things do not go right: a receiver that reads
// its events late, Caps Lock on, a held Shift, a helper that ends right after
// typing or is terminated, a press outside the window, a fresh helper's first
// tap, and a withdrawn client inside a mapped frame.

// GoogleTest before any X header: X.h defines None, a name GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "process/helper_process.h"

extern char** environ;

namespace tapwright::testing {
namespace {

using nlohmann::json;

// 200 user-perceived characters: ASCII, accents (precomposed and combining),
// Greek, Cyrillic, CJK, emoji with skin tones, flags and ZWJ sequences.
const char* kMixedText =
    "The quick brown fox jumps over the lazy dog 0123456789\n"
    "\xC3\x80 bient\xC3\xB4t, na\xC3\xAF"
    "ve caf\xC3\xA9 e\xCC\x81t\xC3\xA9 \xC3\x86r\xC3\xB8sk\xC3\xB8"
    "bing; "
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
    "\xCE\xBC\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBC\xCE\xB1\xCF\x84\xCE\xB1; "
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
    "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC \xE5\x8C\x97\xE4\xBA\xAC "
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF "
    "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 "
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6 "
    "\xF0\x9F\x8F\xB4\xE2\x80\x8D\xE2\x98\xA0\xEF\xB8\x8F "
    "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB "
    "\xE2\x82\xAC 42 \xC2\xB5s \xC3\x9F\xC3\xB1 \xC4\x85\xC5\x82 \xC5\xBE\xC4\x8D \xC3\xA5 "
    "\xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D end.";

// A line feed goes out as the Return key, which reads as a carriage return.
std::u32string asReceived(const std::string& text) {
  std::u32string received = codePoints(text);
  std::replace(received.begin(), received.end(), U'\n', U'\r');
  return received;
}

// Kept open for the test: holds keys and locks on the test's side.
struct OwnDisplay {
  Display* display = XOpenDisplay(nullptr);
  OwnDisplay() {
    if (!display) throw std::runtime_error("cannot open the test's display");
  }
  ~OwnDisplay() { XCloseDisplay(display); }
};

struct InputSafetyOnX11 : ::testing::Test {
  XSession x;
  StandInLog log;

  void ok(HelperSession& helper, const json& request) {
    json reply = json::parse(helper.request(request.dump()));
    ASSERT_EQ(reply, json({{"id", nullptr}, {"ok", true}})) << request.dump();
  }

  // Waits until the stand-in has `count` typed code points; returns them.
  std::u32string typedOnceThereAre(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::u32string typed = log.typedCodePoints();
    while (typed.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      typed = log.typedCodePoints();
    }
    return typed;
  }
};

TEST_F(InputSafetyOnX11, TextArrivesIntactInAReceiverThatHandlesEveryEvent20MsLate) {
  ChildProcess standIn = x.startStandIn({"--log", log.path(), "--lag-ms", "20"});
  HelperSession helper;
  std::u32string expected = asReceived(kMixedText);
  ok(helper, {{"cmd", "type"}, {"text", kMixedText}});
  log.waitFor("key-release", expected.size(), std::chrono::seconds(60));
  EXPECT_EQ(log.typedCodePoints(), expected);
  // And again, now that bindings are reused across requests.
  ok(helper, {{"cmd", "type"}, {"text", kMixedText}});
  log.waitFor("key-release", 2 * expected.size(), std::chrono::seconds(60));
  EXPECT_EQ(log.typedCodePoints(), expected + expected);
}

TEST_F(InputSafetyOnX11, TextArrivesIntactInAReceiverThatHandlesEveryEventAtOnce) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  std::u32string expected = asReceived(kMixedText);
  ok(helper, {{"cmd", "type"}, {"text", kMixedText}});
  log.waitFor("key-release", expected.size(), std::chrono::seconds(60));
  EXPECT_EQ(log.typedCodePoints(), expected);
}

// A receiver that spends 20 ms on every event falls seconds behind a long
// text. The layout's keys read right at any lag; borrowed ones as long as the
// text's unusual characters fit the free keycodes (so none is bound anew).
TEST_F(InputSafetyOnX11, TextArrivesIntactInAReceiverThatSpends20MsOnEveryEvent) {
  ChildProcess standIn = x.startStandIn({"--log", log.path(), "--busy-ms", "20"});
  HelperSession helper;
  std::string text =
      "The quick brown fox jumps over the lazy dog 0123456789. P\xC3\xA2t\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me, "
      "na\xC3\xAFve \xC3\xA9t\xC3\xA9; \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0! \xE6\x9D\xB1 "
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 "
      "Sphinx of black quartz, judge my vow! 9876543210 THE END";
  std::u32string expected = asReceived(text);
  ok(helper, {{"cmd", "type"}, {"text", text}});
  log.waitFor("key-release", expected.size(), std::chrono::seconds(60));
  EXPECT_EQ(log.typedCodePoints(), expected);
}

TEST_F(InputSafetyOnX11, CapsLockAndAHeldShiftChangeNothingAndCapsLockStaysOn) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  OwnDisplay own;
  ok(helper, {{"cmd", "type"}, {"text", "ab"}});
  XkbLockModifiers(own.display, XkbUseCoreKbd, LockMask, LockMask);
  XSync(own.display, False);
  ok(helper, {{"cmd", "type"}, {"text", "C1!x\xC3\xA9\xCE\xBC"}});  // ...éμ
  EXPECT_EQ(typedOnceThereAre(8), codePoints("abC1!x\xC3\xA9\xCE\xBC"));
  XkbStateRec state{};
  XkbGetState(own.display, XkbUseCoreKbd, &state);
  EXPECT_EQ(state.locked_mods & LockMask, LockMask);
  XkbLockModifiers(own.display, XkbUseCoreKbd, LockMask, 0);

  // The user holds Shift down while the agent types.
  KeyCode shift = XKeysymToKeycode(own.display, XK_Shift_L);
  XTestFakeKeyEvent(own.display, shift, True, CurrentTime);
  XSync(own.display, False);
  ok(helper, {{"cmd", "type"}, {"text", "q7"}});
  std::u32string typed = typedOnceThereAre(10);
  ASSERT_EQ(typed.size(), 10u);
  EXPECT_EQ(typed.substr(8), U"q7");
  XTestFakeKeyEvent(own.display, shift, False, CurrentTime);
  XSync(own.display, False);
}

TEST_F(InputSafetyOnX11, ALayoutCharacterGoesOutOnItsOwnKeyWithShiftNotABorrowedOne) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;
  OwnDisplay own;
  std::vector<unsigned long> before = keymap();
  ok(helper, {{"cmd", "type"}, {"text", "A!"}});
  auto presses = log.waitFor("key-press", 2);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].fields[0], std::to_string(XKeysymToKeycode(own.display, XK_a)));
  EXPECT_EQ(presses[1].fields[0], std::to_string(XKeysymToKeycode(own.display, XK_1)));
  EXPECT_EQ(std::stoul(presses[0].fields[2], nullptr, 16) & ShiftMask, unsigned{ShiftMask});
  EXPECT_EQ(keymap(), before);  // nothing borrowed
}

// A helper run as `printf '...' | tapwright-mirroring`, with its pipes.
struct SpawnedHelper {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  SpawnedHelper() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    char* argv[] = {const_cast<char*>(TAPWRIGHT_BINARY), nullptr};
    if (posix_spawn(&pid, TAPWRIGHT_BINARY, &actions, nullptr, argv, environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }
  ~SpawnedHelper() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string request(const std::string& line) {
    std::string withEnd = line + "\n";
    if (write(in, withEnd.data(), withEnd.size()) != static_cast<ssize_t>(withEnd.size())) return "";
    std::string reply;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

TEST_F(InputSafetyOnX11, TheKeymapIsGivenBackWhenTheHelperEndsRightAfterTyping) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  std::vector<unsigned long> before = keymap();
  // One-shot helpers, each ending at the end of its input right after typing.
  const char* texts[] = {"alpha \xC3\xA9", "\xCE\xB2\xCE\xB5\xCF\x84\xCE\xB1",
                         "\xE6\x9D\xB1 \xF0\x9F\x91\x8D", "\xD0\xB6\xD0\xB8\xD0\xB2"};
  std::u32string expected;
  for (const char* text : texts) {
    ProcessResult result = runHelper(json({{"cmd", "type"}, {"text", text}}).dump() + "\n");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(json::parse(result.output), json({{"id", nullptr}, {"ok", true}}));
    EXPECT_EQ(keymap(), before) << text;  // at once: nothing is left to a thread
    expected += codePoints(text);
  }
  log.waitFor("key-release", expected.size());
  EXPECT_EQ(log.typedCodePoints(), expected);
}

TEST_F(InputSafetyOnX11, TheKeymapAndCapsLockAreGivenBackOnSigtermSigintAndSighup) {
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  std::vector<unsigned long> before = keymap();
  OwnDisplay own;
  XkbLockModifiers(own.display, XkbUseCoreKbd, LockMask, LockMask);
  XSync(own.display, False);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SpawnedHelper helper;
    EXPECT_EQ(
        json::parse(helper.request(json({{"cmd", "type"}, {"text", "\xC3\xA9\xCE\xB4\xE2\x82\xAC"}}).dump())),
        json({{"id", nullptr}, {"ok", true}}));
    ASSERT_NE(keymap(), before);  // still borrowed while the helper runs
    kill(helper.pid, signal);
    int status = helper.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(keymap(), before) << signal;
    XkbStateRec state{};
    XkbGetState(own.display, XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_mods & LockMask, LockMask) << signal;
  }
  XkbLockModifiers(own.display, XkbUseCoreKbd, LockMask, 0);
  XSync(own.display, False);
}

TEST_F(InputSafetyOnX11, APressOutsideReachesNoOtherWindowWhileASwipeMayEndOutside) {
  ChildProcess standIn = x.startStandIn({"--position", "100,50", "--log", log.path()});
  StandInLog otherLog;
  ChildProcess other = x.startStandIn(
      {"--class", "Other", "--plain", "--position", "500,50", "--size", "400x900", "--log", otherLog.path()});
  HelperSession helper;
  recognise(helper);  // a screenshot: scale 1
  struct Case {
    json request;
    const char* error;
  } cases[] = {
      {{{"cmd", "tap"}, {"x", -20}, {"y", 10}},
       "The point (-20, 10) lies outside the iPhone Mirroring window (390 x 844 pixels)."},
      {{{"cmd", "tap"}, {"x", 390}, {"y", 10}},
       "The point (390, 10) lies outside the iPhone Mirroring window (390 x 844 pixels)."},
      {{{"cmd", "long_press"}, {"x", 500}, {"y", 100}},
       "The point (500, 100) lies outside the iPhone Mirroring window (390 x 844 pixels)."},
      {{{"cmd", "swipe"}, {"x1", 400}, {"y1", 100}, {"x2", 100}, {"y2", 100}},
       "The point (400, 100) lies outside the iPhone Mirroring window (390 x 844 pixels)."},
      {{{"cmd", "tap"}, {"x", 1e308}, {"y", 10}},
       "The point (1e+308, 10) lies outside the iPhone Mirroring window (390 x 844 pixels)."},
  };
  for (const Case& c : cases) {
    json reply = json::parse(helper.request(c.request.dump()));
    EXPECT_EQ(reply, json({{"id", nullptr}, {"ok", false}, {"error", c.error}})) << c.request.dump();
  }
  // A swipe from inside to the other window still completes in ours.
  json reply = json::parse(
      helper.request(json({{"cmd", "swipe"}, {"x1", 300}, {"y1", 400}, {"x2", 600}, {"y2", 400}}).dump()));
  EXPECT_EQ(reply, json({{"id", nullptr}, {"ok", true}}));
  auto swipes = log.waitFor("swipe");
  ASSERT_EQ(swipes.size(), 1u);
  EXPECT_EQ(swipes[0].fields[0], "right");
  EXPECT_TRUE(otherLog.eventsOf("button-press").empty()) << otherLog.text();
  EXPECT_TRUE(otherLog.eventsOf("button-release").empty()) << otherLog.text();
  EXPECT_TRUE(log.eventsOf("tap").empty());
  EXPECT_TRUE(log.eventsOf("long-press").empty());
}

TEST_F(InputSafetyOnX11, TheFirstTapOfAFreshHelperLandsAtItsPixel) {
  ChildProcess standIn = x.startStandIn({"--position", "100,50", "--log", log.path()});
  ProcessResult result = runHelper(R"({"cmd":"tap","x":100,"y":120})"
                                   "\n");
  EXPECT_EQ(result.exitStatus, 0);
  auto taps = log.waitFor("tap");
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].fields[0], "100");
  EXPECT_EQ(taps[0].fields[1], "120");
}

// A frame window (no WM_CLASS) held mapped by the test, with a client of the
// mirroring class inside it, as a window manager keeps them; the client is
// unmapped (withdrawn).
struct FrameWithWithdrawnClient {
  OwnDisplay own;
  Window frame = 0;
  FrameWithWithdrawnClient(int x, int y) {
    Display* d = own.display;
    frame = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 390, 844, 0, 0, 0);
    Window client = XCreateSimpleWindow(d, frame, 0, 0, 390, 844, 0, 0, 0);
    XClassHint hint{};
    std::string name = "withdrawn", cls = kStandInClass;
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(d, client, &hint);
    long pid = 424242;
    XChangeProperty(d, client, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(d, frame);
    XRaiseWindow(d, frame);
    XSync(d, False);
  }
};

TEST_F(InputSafetyOnX11, AWithdrawnClientInsideAMappedFrameIsNotTheWindowAndHidesNoOther) {
  {
    FrameWithWithdrawnClient withdrawn(100, 50);
    HelperSession helper;
    json status = json::parse(helper.request(R"({"cmd":"status"})"));
    EXPECT_EQ(status["running"], true);
    EXPECT_EQ(status["window"], nullptr);
    json tap = json::parse(helper.request(R"({"cmd":"tap","x":10,"y":10})"));
    EXPECT_EQ(tap["ok"], false);
  }
  ChildProcess standIn = x.startStandIn({"--position", "700,60", "--log", log.path()});
  FrameWithWithdrawnClient above(0, 0);  // stacked above the visible instance
  HelperSession helper;
  json status = json::parse(helper.request(R"({"cmd":"status"})"));
  EXPECT_EQ(status["window"], json({{"x", 700}, {"y", 60}, {"width", 390}, {"height", 844}}))
      << status.dump();
  json launch = json::parse(helper.request(R"({"cmd":"launch"})"));
  EXPECT_EQ(launch["window"], status["window"]);
}

}  // namespace
}  // namespace tapwright::testing
