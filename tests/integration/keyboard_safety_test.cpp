// Keys reach the stand-in or nothing, on a real X server with clients of our
// own: the focus taken mid-text, another client's keyboard grab, the keymap
// changed under a running helper, two helpers at once, a helper killed in the
// middle of typing, no free keycode, a busy XKB receiver, and the key-down
// that goes to one app or nowhere.

// GoogleTest before any X header: X.h defines None, a name GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "platform/x11/x11_platform.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A window of the test's own: takes the focus or the keyboard on demand and
// counts the keys it was sent. Given a process identifier it is a pretend
// app's (WM_CLASS and _NET_WM_PID as a toolkit sets them), with a child
// window inside that counts keys too.
struct OwnClient {
  Display* display = XOpenDisplay(nullptr);
  Window window = 0;
  Window child = 0;

  explicit OwnClient(int x = 900, std::optional<std::int32_t> pid = std::nullopt) {
    if (!display) throw std::runtime_error("cannot open the test's display");
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 100, 200, 200, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
    if (pid) {
      child = XCreateSimpleWindow(display, window, 10, 10, 100, 100, 0, 0, 0);
      XSelectInput(display, child, KeyPressMask);
      XMapWindow(display, child);
      XClassHint hint{const_cast<char*>("gate-test"), const_cast<char*>("gate-test")};
      XSetClassHint(display, window, &hint);
      long value = *pid;
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
    for (int i = 0; i < 200; ++i) {
      XWindowAttributes attributes{};
      XGetWindowAttributes(display, window, &attributes);
      if (attributes.map_state == IsViewable) break;
      std::this_thread::sleep_for(10ms);
    }
  }
  ~OwnClient() { XCloseDisplay(display); }

  void focus(Window on) {
    XSetInputFocus(display, on, RevertToParent, CurrentTime);
    XSync(display, False);
  }
  void takeFocus() { focus(window); }
  // Tries for a moment: the helper's own test grab may hold it for an instant.
  bool grabKeyboard() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
        XSync(display, False);
        return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  int keyPresses() {
    XSync(display, False);
    int count = 0;
    XEvent event;
    while (XCheckTypedEvent(display, KeyPress, &event)) ++count;
    return count;
  }
};

json ask(HelperSession& helper, const json& request) { return json::parse(helper.request(request.dump())); }

// `count` Greek letters, cycling through the first `distinct` of the alphabet.
std::string greek(int count, int distinct = 24) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char32_t c = 0x3B1 + i % distinct;
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// The N of a lost-keyboard message, or -1.
int sentOf(const std::string& message, int total) {
  std::smatch match;
  std::regex pattern("iPhone Mirroring lost the keyboard after ([0-9]+) of " + std::to_string(total) +
                     " characters; the rest were not sent\\.");
  return std::regex_match(message, match, pattern) ? std::stoi(match[1]) : -1;
}

struct KeyboardSafety : ::testing::Test {
  XSession x;
  ChildProcess windowManager{{"openbox", "--sm-disable"}, x.display()};
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
};

TEST_F(KeyboardSafety, FocusTakenDuringTypingStopsTheTextAndCountsWhatWasSent) {
  OwnClient thief;
  HelperSession helper;
  std::string text;
  for (int i = 0; i < 120; ++i) text += static_cast<char>('a' + i % 26);
  text.replace(40, 2, "\xC3\xA9");     // é
  text += "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  int total = 120 - 1 + 2;
  helper.send(json({{"cmd", "type"}, {"text", text}}).dump());
  log.waitFor("key-press", 20);
  thief.takeFocus();
  auto line = helper.readLine();
  ASSERT_TRUE(line);
  json reply = json::parse(*line);
  ASSERT_EQ(reply["ok"], false) << *line;
  int sent = sentOf(reply["error"], total);
  ASSERT_GE(sent, 20) << reply["error"];
  ASSERT_LT(sent, total);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(thief.keyPresses(), 0);
  EXPECT_EQ(log.typedCodePoints().size(), static_cast<std::size_t>(sent));
}

TEST_F(KeyboardSafety, AnotherClientsGrabStopsTypingAndKeys) {
  HelperSession helper;
  ASSERT_EQ(ask(helper, {{"cmd", "type"}, {"text", "a"}})["ok"], true);
  log.waitFor("key-press", 1);
  {
    // A password prompt holding the keyboard: nothing goes out, not even Enter.
    OwnClient prompt;
    ASSERT_TRUE(prompt.grabKeyboard());
    for (const json& request :
         {json{{"cmd", "type"}, {"text", "tapped-secret\n"}}, json{{"cmd", "key"}, {"key", "home"}},
          json{{"cmd", "key"}, {"key", "enter"}}}) {
      json reply = ask(helper, request);
      EXPECT_EQ(reply["error"],
                "Another app holds the keyboard (a password prompt or a menu, say), so no keys were sent.")
          << request.dump();
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(prompt.keyPresses(), 0);
  }
  // Once it lets go, keys go out again; a grab taken mid-text stops the rest.
  helper.send(json({{"cmd", "type"}, {"text", std::string(80, 'x')}}).dump());
  log.waitFor("key-press", 11);
  OwnClient menu;
  ASSERT_TRUE(menu.grabKeyboard());
  auto line = helper.readLine();
  ASSERT_TRUE(line);
  int sent = sentOf(json::parse(*line)["error"], 80);
  EXPECT_GE(sent, 10) << *line;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(menu.keyPresses(), 0);
  EXPECT_EQ(log.typedCodePoints().size(), static_cast<std::size_t>(1 + sent));
}

TEST_F(KeyboardSafety, AKeyRemappedDuringARunIsNotTypedOnAsIfUnchanged) {
  HelperSession helper;
  ASSERT_EQ(ask(helper, {{"cmd", "type"}, {"text", "abc"}})["ok"], true);
  log.waitFor("key-release", 3);
  // What xmodmap -e "keycode <a> = q Q" does, while the helper runs.
  std::vector<unsigned long> remapped;
  {
    OwnClient other;
    KeyCode a = XKeysymToKeycode(other.display, XK_a);
    KeySym q[2] = {XK_q, XK_Q};
    XChangeKeyboardMapping(other.display, a, 2, q, 1);
    XSync(other.display, False);
  }
  remapped = keymap();
  ASSERT_EQ(ask(helper, {{"cmd", "type"}, {"text", "aqAb"}})["ok"], true);
  log.waitFor("key-release", 7);
  EXPECT_EQ(log.typedCodePoints(), U"abcaqAb");
  // Our bindings go back; the other program's change stays.
  EXPECT_EQ(keymapBecomes(remapped, 15s), remapped);
}

TEST_F(KeyboardSafety, TwoHelpersAtOnceNeverShareOrStealAKeycode) {
  std::vector<unsigned long> before = keymap();
  // Eight distinct characters each: together fewer than the free keycodes,
  // so each helper's bindings live side by side with the other's.
  const std::string first = greek(48, 8);
  std::string second;
  for (int i = 0; i < 40; ++i) {
    char32_t c = 0x65E5 + (i % 8) * 3;  // CJK ideographs
    second += static_cast<char>(0xE0 | (c >> 12));
    second += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    second += static_cast<char>(0x80 | (c & 0x3F));
  }
  {
    HelperSession one, two;
    one.send(json({{"cmd", "type"}, {"text", first}}).dump());
    two.send(json({{"cmd", "type"}, {"text", second}}).dump());
    auto replyOne = one.readLine(), replyTwo = two.readLine();
    ASSERT_TRUE(replyOne && replyTwo);
    // Both are in front of the same window; each may keep its text whole.
    EXPECT_EQ(json::parse(*replyOne)["ok"], true) << *replyOne;
    EXPECT_EQ(json::parse(*replyTwo)["ok"], true) << *replyTwo;
    std::u32string a = codePoints(first), b = codePoints(second);
    log.waitFor("key-release", a.size() + b.size(), 30s);
    std::u32string typed = log.typedCodePoints();
    // Every character arrived as itself: each text is there in order, and
    // nothing else.
    std::u32string onlyA, onlyB;
    for (char32_t c : typed) (c >= 0x3B1 && c <= 0x3C9 ? onlyA : onlyB) += c;
    EXPECT_EQ(onlyA, a);
    EXPECT_EQ(onlyB, b);
    EXPECT_EQ(one.finish(), 0);
    EXPECT_EQ(two.finish(), 0);
  }
  EXPECT_EQ(keymapBecomes(before, 5s), before);
}

unsigned int lockedMods() {
  Display* display = XOpenDisplay(nullptr);
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  return state.locked_mods;
}

void lockMods(unsigned int mods) {
  Display* display = XOpenDisplay(nullptr);
  XkbLockModifiers(display, XkbUseCoreKbd, mods, mods);
  XSync(display, False);
  XCloseDisplay(display);
}

TEST_F(KeyboardSafety, AHelperKilledWhileTypingIsRepairedByTheNextOne) {
  std::vector<unsigned long> before = keymap();
  lockMods(LockMask);  // Caps Lock on: the helper takes it away for each key
  unsigned int locks = lockedMods();
  {
    HelperSession killed;
    killed.send(json({{"cmd", "type"}, {"text", greek(24)}}).dump());
    log.waitFor("key-press", 8);
    killed.killAbruptly();
  }
  EXPECT_NE(keymap(), before);  // what a crash leaves until the next helper runs
  HelperSession next;
  ASSERT_EQ(ask(next, {{"cmd", "type"}, {"text", "caf\xC3\xA9\n"}})["ok"], true);
  auto entered = log.waitFor("entered");
  ASSERT_EQ(entered.size(), 1u);
  std::u32string typed = log.typedCodePoints();
  // Caps Lock is the user's again, and typing still takes it away per key.
  ASSERT_GE(typed.size(), 5u);
  EXPECT_EQ(typed.substr(typed.size() - 5), U"caf\u00E9\r");
  EXPECT_EQ(next.finish(), 0);
  EXPECT_EQ(keymapBecomes(before, 5s), before);
  EXPECT_TRUE(keysDown().empty());
  EXPECT_EQ(lockedMods(), locks);
}

TEST_F(KeyboardSafety, AHelperKilledDuringAKeyIsRepairedByTheNextOne) {
  std::vector<unsigned long> before = keymap();
  lockMods(Mod2Mask);  // Num Lock on
  unsigned int locks = lockedMods();
  {
    HelperSession killed;
    killed.send(json({{"cmd", "key"}, {"key", "home"}}).dump());
    // Super and 1 are down for 20 ms.
    for (int i = 0; i < 2000 && keysDown().empty(); ++i) std::this_thread::sleep_for(1ms);
    killed.killAbruptly();
  }
  HelperSession next;
  ASSERT_EQ(ask(next, {{"cmd", "type"}, {"text", "d"}})["ok"], true);
  log.waitFor("key-release", 1);
  std::this_thread::sleep_for(200ms);
  // The user's next key is a plain d, not Super+d.
  auto presses = log.eventsOf("key-press");
  ASSERT_FALSE(presses.empty());
  EXPECT_EQ(log.typedCodePoints().back(), U'd');
  ASSERT_GE(presses.back().fields.size(), 3u);
  EXPECT_EQ(std::stoul(presses.back().fields[2], nullptr, 16) & Mod4Mask, 0u) << log.text();
  EXPECT_EQ(next.finish(), 0);
  EXPECT_TRUE(keysDown().empty());
  EXPECT_EQ(lockedMods(), locks);
  EXPECT_EQ(keymapBecomes(before, 5s), before);
}

TEST_F(KeyboardSafety, NoFreeKeycodeIsAFailureNotALoss) {
  {
    // Every free keycode taken by another program.
    struct {
      Display* display = XOpenDisplay(nullptr);
    } other;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(other.display, &min, &max);
    KeySym* syms = XGetKeyboardMapping(other.display, static_cast<KeyCode>(min), max - min + 1, &per);
    for (int code = min; code <= max; ++code) {
      KeySym* row = syms + (code - min) * per;
      if (std::all_of(row, row + per, [](KeySym s) { return s == NoSymbol; })) row[0] = XK_F35;
    }
    // In one change, so that the window manager has one notification to read.
    XChangeKeyboardMapping(other.display, min, per, syms, max - min + 1);
    XFree(syms);
    XSync(other.display, False);
    XCloseDisplay(other.display);
  }
  HelperSession helper;
  json reply = ask(helper, {{"cmd", "type"},
                            {"text",
                             "ab\xE6\x97\xA5"
                             "c"}});
  EXPECT_EQ(reply["error"],
            "The character \"\xE6\x97\xA5\" could not be typed: no key is free for it. 2 of 4 characters "
            "were sent.");
  log.waitFor("key-release", 2);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(log.typedCodePoints(), U"ab");
}

// A key-down meant for one app goes to that app or nowhere, judged by the
// server's own focus and grabs at the moment of the key, and one held back
// leaves no key down and the user's locks as they were.
constexpr std::int32_t kAppPid = 4100;
constexpr std::int32_t kOtherPid = 4200;

// Whether any key of the server is down, and the locked modifiers.
bool anyKeyDown(Display* display) {
  char down[32] = {};
  XQueryKeymap(display, down);
  for (char byte : down)
    if (byte) return true;
  return false;
}
// The locked modifiers once they are `expected`, or as they are after a
// moment: another client's requests, though sent first, may be served after
// this one's.
unsigned int lockedModifiers(Display* display, unsigned int expected) {
  XkbStateRec state{};
  for (int attempt = 0; attempt < 50; ++attempt) {
    XkbGetState(display, XkbUseCoreKbd, &state);
    if (state.locked_mods == expected) break;
    std::this_thread::sleep_for(10ms);
  }
  return state.locked_mods;
}

struct KeyGate : ::testing::Test {
  XSession x;
  ChildProcess windowManager{{"openbox", "--sm-disable"}, x.display()};
  x11::X11Platform platform;

  // A key-down of this text (or of a named key when empty) for the app,
  // followed by its key-up when it went out, as typing does.
  bool keyFor(std::int32_t pid, std::u16string text, std::uint16_t virtualKey = 0, std::uint64_t flags = 0) {
    if (!text.empty() && !platform.prepareText(text)) throw std::runtime_error("no key for the text");
    auto down = platform.createKeyboardEvent(nullptr, virtualKey, true);
    platform.setFlags(*down, flags);
    if (!text.empty()) platform.setUnicodeString(*down, text);
    if (!platform.postKeyDownTo(*down, pid)) return false;
    auto up = platform.createKeyboardEvent(nullptr, virtualKey, false);
    platform.setFlags(*up, flags);
    if (!text.empty()) platform.setUnicodeString(*up, text);
    platform.postEvent(*up);
    return true;
  }
};

TEST_F(KeyGate, AKeyGoesOnlyWhereTheFocusIsTheAppsAndNobodyGrabs) {
  OwnClient app(100, kAppPid);
  OwnClient other(500, kOtherPid);
  OwnClient grabber(900, kOtherPid + 1);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool reaches;
  } cases[] = {
      {"focus on the app's window", [&] { app.focus(app.window); }, true},
      {"focus inside the app's window", [&] { app.focus(app.child); }, true},
      {"focus on another app", [&] { other.focus(other.window); }, false},
      {"focus following the pointer", [&] { app.focus(PointerRoot); }, false},
      {"focus nowhere", [&] { app.focus(None); }, false},
  };
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_EQ(keyFor(kAppPid, u"a"), c.reaches) << c.what;
    int toApp = app.keyPresses();
    EXPECT_EQ(toApp, c.reaches ? 1 : 0) << c.what;
    EXPECT_EQ(other.keyPresses(), 0) << c.what;
  }
  // A grab by another client (a menu) while the app has the focus.
  app.focus(app.window);
  ASSERT_TRUE(grabber.grabKeyboard());
  EXPECT_FALSE(keyFor(kAppPid, u"b"));
  EXPECT_EQ(grabber.keyPresses(), 0);
  EXPECT_EQ(app.keyPresses(), 0);
  XUngrabKeyboard(grabber.display, CurrentTime);
  XSync(grabber.display, False);
  // Let go, the keyboard leads to the app again.
  EXPECT_TRUE(keyFor(kAppPid, u"c"));
  EXPECT_EQ(app.keyPresses(), 1);
}

TEST_F(KeyGate, AKeyHeldBackLeavesNoKeyDownAndTheUsersLocksAsTheyWere) {
  OwnClient app(100, kAppPid);
  OwnClient other(500, kOtherPid);
  other.focus(other.window);
  XkbLockModifiers(other.display, XkbUseCoreKbd, LockMask, LockMask);  // the user's Caps Lock
  XSync(other.display, False);
  struct Case {
    const char* what;
    std::u16string text;
    std::uint16_t virtualKey;
    std::uint64_t flags;
  } cases[] = {
      {"a letter", u"x", 0, 0},
      {"a letter on the second level", u"X", 0, 0},
      {"a character of three code points", u"e\u0301\u0323", 0, 0},
      {"a character on a borrowed key", u"\u03a9", 0, 0},
      {"a named key", u"", 36, 0},
      {"a key with Command (Super)", u"", 18, kEventFlagMaskCommand},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(keyFor(kAppPid, c.text, c.virtualKey, c.flags)) << c.what;
    EXPECT_FALSE(anyKeyDown(other.display)) << c.what;
    EXPECT_EQ(lockedModifiers(other.display, LockMask), static_cast<unsigned>(LockMask)) << c.what;
    EXPECT_EQ(other.keyPresses(), 0) << c.what;
  }
  EXPECT_EQ(app.keyPresses(), 0);
}

// An ordinary Xlib client with XKB that spends 20 ms on every event.
TEST(BusyXkbReceiver, GetsEveryCharacter) {
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path(), "--busy-ms", "20"});
  HelperSession helper;
  // Characters that need Shift, each followed by one bound just before use.
  const std::string text =
      "A\xCE\xB2 B\xCE\xB3 C\xCE\xB4 D\xCE\xB5! E\xCE\xB6? F\xCE\xB7: G\xCE\xB8 H\xCE\xB9 I\xCE\xBA "
      "J\xCE\xBB";
  ASSERT_EQ(ask(helper, {{"cmd", "type"}, {"text", text}})["ok"], true);
  std::u32string expected = codePoints(text);
  log.waitFor("key-release", expected.size(), 30s);
  EXPECT_EQ(log.typedCodePoints(), expected);
}

}  // namespace
}  // namespace tapwright::testing
