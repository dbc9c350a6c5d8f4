// Typing and the named keys on a real X server: every character arrives as
// sent whatever it is, the keymap is left as it was, and the shortcuts show.

// GoogleTest before any X header: X.h defines None, a name GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include "integration/input_support.h"
#include "integration/x_session.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

struct KeyboardOnX11 : ::testing::Test {
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  HelperSession helper;

  void ok(const json& request) {
    json reply = json::parse(helper.request(request.dump()));
    ASSERT_EQ(reply, json({{"id", nullptr}, {"ok", true}})) << request.dump();
  }

  std::string status() { return allText(recognise(helper)); }
};

std::string hex(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

TEST_F(KeyboardOnX11, EveryCharacterArrivesAsSentAndTheKeymapIsLeftAsItWas) {
  std::vector<unsigned long> before = keymap();
  const char* texts[] = {
      "hello world",
      "caf\xC3\xA9",                       // precomposed
      "e\xCC\x81",                         // e + combining acute
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",  // thumbs up, medium skin tone
      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",  // flag of France
      "Gr\xC3\xBC\xC3\x9F"
      "e, \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x82\xAC!",  // Grüße, 東京 €!
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91"
      "\xA6",  // family
      // More distinct characters than the server has free keycodes.
      "The quick brown fox jumps over the lazy dog, 0123456789 THE QUICK BROWN FOX JUMPS!",
  };
  // And one character of more code points than there are free keycodes.
  std::string longCluster = "a";
  for (char32_t mark = 0x300; mark < 0x300 + 30; ++mark) {
    longCluster += static_cast<char>(0xC0 | (mark >> 6));
    longCluster += static_cast<char>(0x80 | (mark & 0x3F));
  }
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(longCluster);
  std::u32string expected;
  for (const std::string& text : all) {
    ok({{"cmd", "type"}, {"text", text}});
    expected += codePoints(text);
    log.waitFor("key-release", expected.size());
    EXPECT_EQ(log.typedCodePoints(), expected) << text;
  }
  // Given back once the receiver has had time to read the bindings.
  EXPECT_EQ(keymapBecomes(before, std::chrono::seconds(15)), before);
  EXPECT_TRUE(keysDown().empty());
}

TEST_F(KeyboardOnX11, TypedTextShowsAndALineFeedEntersIt) {
  ok({{"cmd", "type"}, {"text", "hello world"}});
  log.waitFor("key-release", 11);
  EXPECT_NE(status().find("hello world"), std::string::npos);
  ok({{"cmd", "type"}, {"text", "\n"}});
  auto entered = log.waitFor("entered");
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].fields, std::vector<std::string>{hex("hello world")});
  EXPECT_NE(status().find("Entered hello world"), std::string::npos);
}

TEST_F(KeyboardOnX11, TheFiveNamedKeys) {
  struct Case {
    const char* key;
    const char* shortcut;
  } shortcuts[] = {{"home", "Home"}, {"app_switch", "App Switcher"}, {"spotlight", "Spotlight"}};
  std::size_t seen = 0;
  for (const Case& c : shortcuts) {
    ok({{"cmd", "key"}, {"key", c.key}});
    auto logged = log.waitFor("shortcut", ++seen);
    ASSERT_EQ(logged.size(), seen);
    EXPECT_EQ(logged.back().rest, c.shortcut);
    EXPECT_NE(status().find(c.shortcut), std::string::npos) << c.key;
    EXPECT_TRUE(keysDown().empty()) << c.key;  // Super is not left down
  }
  ok({{"cmd", "type"}, {"text", "abc"}});
  ok({{"cmd", "key"}, {"key", "delete"}});
  ok({{"cmd", "key"}, {"key", "enter"}});
  auto entered = log.waitFor("entered");
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].fields, std::vector<std::string>{hex("ab")});
  EXPECT_TRUE(keysDown().empty());
  json reply = json::parse(helper.request(R"({"cmd":"key","key":"escape"})"));
  EXPECT_EQ(reply["error"], R"(iPhone Mirroring has no "escape" key.)");
}

TEST_F(KeyboardOnX11, HomeArrivesWhenTheLayoutHasNoUnshiftedOne) {
  // A layout like AZERTY's, where the key of 1 types & without Shift.
  std::vector<unsigned long> original = keymap();
  {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    KeyCode one = XKeysymToKeycode(display, XK_1);
    KeySym azerty[2] = {XK_ampersand, XK_1};
    XChangeKeyboardMapping(display, one, 2, azerty, 1);
    XSync(display, False);
    XCloseDisplay(display);
  }
  std::vector<unsigned long> remapped = keymap();
  ok({{"cmd", "key"}, {"key", "home"}});
  auto logged = log.waitFor("shortcut");
  ASSERT_EQ(logged.size(), 1u) << log.text();
  EXPECT_EQ(logged[0].rest, "Home");
  ok({{"cmd", "type"}, {"text", "1&"}});
  log.waitFor("key-release", 4);  // 1 and Super, then 1 and &
  std::u32string typed = log.typedCodePoints();
  ASSERT_GE(typed.size(), 2u);
  EXPECT_EQ(typed.substr(typed.size() - 2), U"1&");
  EXPECT_EQ(keymapBecomes(remapped, std::chrono::seconds(15)), remapped);  // ours back as it was, the user's change untouched
  EXPECT_NE(original, remapped);
}

}  // namespace
}  // namespace tapwright::testing
