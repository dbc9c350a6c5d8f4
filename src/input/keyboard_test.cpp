/*
 * Runs typeText and key against a scripted desktop and checks the calls the fake platform records,
 * each stamped with a simulated clock in microseconds. Preparation ends at 120000, so the first
 * key is due then and later stamps are sums of the waits since. Many tests compare whole call
 * lists, so reordering a check, a post or a wait in the keyboard code shows up here even when the
 * same keys go out. Tests with a table of cases build a fresh InputDesktop per case, because
 * recorded calls, clock and call counters carry on within one desktop.
 */
#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/helper_error.h"
#include "input/graphemes.h"
#include "input/input_test_desktop.h"
#include "input/prepare_input.h"

namespace tapwright {
namespace {

using testing::at;
using testing::InputDesktop;

// Matches by substring anywhere in the call, time stamp included. Posted text is recorded as
// hexadecimal code units, so typed characters cannot be mistaken for a check name.
bool isCheck(const std::string& call) {
  for (const char* check : {"frontmostApplication", "keyboardHeldElsewhere", "prepareText"})
    if (call.find(check) != std::string::npos) return true;
  return false;
}

// Inheriting InputDesktop lets a test use platform, state and context directly, and GoogleTest
// builds a new fixture for each test, so a test with a single scenario needs no desktop of its
// own.
struct KeyboardTest : ::testing::Test, InputDesktop {
  // The posts and waits after the preparation, without their time stamps and
  // without the checks before each character (tested on their own).
  std::vector<std::string> events() const {
    std::vector<std::string> texts;
    // Cuts through the first space, so "@120000 sleep 12000us" becomes "sleep 12000us". Expected
    // lists built from this check order only; timing needs a separate look at the clock.
    for (const std::string& call : afterPreparation())
      if (!isCheck(call)) texts.push_back(call.substr(call.find(' ') + 1));
    return texts;
  }
};

// Follows the clock through both kinds of key. H goes out at 120000 with no front check, since
// that was made just before the loop; i follows 12 ms later at 132000, and the line feed at
// 144000. The line feed is never passed to prepareText, and as a real key it waits 20 ms after the
// down and again after the up.
TEST_F(KeyboardTest, TypesLettersAsTextAndALineFeedAsReturn) {
  typeText(context, "Hi\n");
  EXPECT_EQ(afterPreparation(), (std::vector<std::string>{
                                    at(120000, "prepareText 0048"),
                                    at(120000, "post key-down 0 flags 0x0 text 0048"),
                                    at(120000, "post key-up 0 flags 0x0 text 0048"),
                                    at(120000, "sleep 12000us"),
                                    at(132000, "prepareText 0069"),
                                    at(132000, "frontmostApplication"),
                                    at(132000, "post key-down 0 flags 0x0 text 0069"),
                                    at(132000, "post key-up 0 flags 0x0 text 0069"),
                                    at(132000, "sleep 12000us"),
                                    at(144000, "frontmostApplication"),
                                    at(144000, "post key-down 36 flags 0x0"),
                                    at(144000, "sleep 20000us"),
                                    at(164000, "post key-up 36 flags 0x0"),
                                    at(164000, "sleep 20000us"),
                                }));
  // afterPreparation drops the preparation calls by number without comparing them, so this
  // confirms that the list really starts with them.
  EXPECT_EQ(platform.calls.front(), "@0 isProcessTrusted");
}

// Each entry in pairs stands for one character of the text, its UTF-16 units in hexadecimal. None
// of the cases reaches the 20-unit limit, so a character is exactly one key-down and one key-up
// here.
TEST_F(KeyboardTest, EachUserPerceivedCharacterIsOnePairCarryingAllItsCodeUnits) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;  // the text of each key-down, in order
  } cases[] = {
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {"D83D DC4D D83C DFFD"}},  // thumbs up, medium skin tone
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {"D83C DDEB D83C DDF7"}},  // flag of France
      {"e\xCC\x81", {"0065 0301"}},                                   // e + combining acute
      {"\xC3\xA9", {"00E9"}},                                         // precomposed é
      {"\xF0\x9D\x84\x9E", {"D834 DD1E"}},                            // outside the BMP
      {"\r\n", {"000D 000A"}},                                        // CR LF is one character, sent as text
      {"\r\t", {"000D", "0009"}},
      {"\xE2\x80\x8D", {"200D"}},  // a lone joiner
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {"D83D DC68 200D D83D DC69 200D D83D DC67"}},  // family: one character
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    typeText(desktop.context, c.text);
    std::vector<std::string> downs = desktop.platform.callsStartingWith({"post key-down"});
    std::vector<std::string> ups = desktop.platform.callsStartingWith({"post key-up"});
    ASSERT_EQ(downs.size(), c.pairs.size()) << c.text;
    ASSERT_EQ(ups.size(), c.pairs.size()) << c.text;
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(downs[i].substr(downs[i].find(' ') + 1), "post key-down 0 flags 0x0 text " + c.pairs[i]) << c.text;
      EXPECT_EQ(ups[i].substr(ups[i].find(' ') + 1), "post key-up 0 flags 0x0 text " + c.pairs[i]) << c.text;
    }
    // One 12 ms wait per character, however many units it has: the family ends at 132000, while CR
    // followed by a tab, two characters, ends at 144000.
    EXPECT_EQ(desktop.platform.nowMicroseconds, 120000 + 12000 * c.pairs.size()) << c.text;
  }
  // A NUL inside the text is a character like any other.
  InputDesktop desktop;
  // The length is passed explicitly because a view built from the bare literal would end at the
  // NUL and hold only "a".
  typeText(desktop.context, std::string_view("a\0b", 3));
  EXPECT_EQ(desktop.platform.callsStartingWith({"post key-down"}).size(), 3u);
  EXPECT_EQ(desktop.platform.callsStartingWith({"post key-down"})[1],
            at(132000, "post key-down 0 flags 0x0 text 0000"));
}

// Two line feeds in a row are two characters, unlike CR LF, which is one and goes out as text.
// Each needs its own full press, down and up, before the next begins.
TEST_F(KeyboardTest, EveryLineFeedIsItsOwnReturn) {
  typeText(context, "a\n\nb");
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "post key-down 0 flags 0x0 text 0061",
                          "post key-up 0 flags 0x0 text 0061",
                          "sleep 12000us",
                          "post key-down 36 flags 0x0",
                          "sleep 20000us",
                          "post key-up 36 flags 0x0",
                          "sleep 20000us",
                          "post key-down 36 flags 0x0",
                          "sleep 20000us",
                          "post key-up 36 flags 0x0",
                          "sleep 20000us",
                          "post key-down 0 flags 0x0 text 0062",
                          "post key-up 0 flags 0x0 text 0062",
                          "sleep 12000us",
                      }));
}

// The checks come before the loop over characters, so an empty text still runs them and would fail
// like any other if the keyboard were held. The full call list is compared, so nothing more may be
// asked.
TEST_F(KeyboardTest, EmptyTextStillPreparesAndPostsNothing) {
  typeText(context, "");
  auto expected = preparation();
  for (const std::string& call : frontCheck()) expected.push_back(call);
  for (const std::string& call : keyboardCheck()) expected.push_back(call);
  EXPECT_EQ(platform.calls, expected);
}

// An event that cannot be created is not a lost keyboard: the helpers report success, the text
// goes on, and the other half of the pair is still posted. The waits stay as they are, so timing
// does not depend on which events exist.
TEST_F(KeyboardTest, MissingKeyEventsAreSkippedWithTheirWaits) {
  // Creations: a down (1), a up (2), Return down (3), Return up (4), b down (5), b up (6).
  platform.failEventCreations = {2, 3, 5};
  typeText(context, "a\nb");
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "post key-down 0 flags 0x0 text 0061",
                          "no event key-up 0",
                          "sleep 12000us",
                          "no event key-down 36",
                          "sleep 20000us",
                          "post key-up 36 flags 0x0",
                          "sleep 20000us",
                          "no event key-down 0",
                          "post key-up 0 flags 0x0 text 0062",
                          "sleep 12000us",
                      }));
  // 120000 for the preparation, 12000 for a, twice 20000 for Return and 12000 for b make 184000,
  // the same as if no creation had failed.
  EXPECT_EQ(platform.nowMicroseconds, 184000u);
}

// The key-up must repeat the flags of the key-down: home is code 18 with the Command flag on both,
// 20 ms apart. The codes are spelled out here instead of read from the key table, so a change to
// the table has to be made in both places.
TEST_F(KeyboardTest, NamedKeysCarryTheirFlagsOnBothEvents) {
  struct Case {
    const char* name;
    const char* code;
    const char* flags;
  } cases[] = {
      {"home", "18", "0x100000"}, {"app_switch", "19", "0x100000"}, {"spotlight", "20", "0x100000"},
      {"enter", "36", "0x0"},     {"delete", "51", "0x0"},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    key(desktop.context, c.name);
    std::string code = c.code, flags = c.flags;
    EXPECT_EQ(desktop.afterPreparation(), (std::vector<std::string>{
                                              at(120000, "post key-down " + code + " flags " + flags),
                                              at(120000, "sleep 20000us"),
                                              at(140000, "post key-up " + code + " flags " + flags),
                                              at(140000, "sleep 20000us"),
                                          }))
        << c.name;
  }
}

// Names match exactly, with no case folding or trimming, and the message quotes the name
// unescaped, even when it contains a quote mark.
TEST_F(KeyboardTest, OtherNamesFailAfterThePreparationWithTheNameAsSent) {
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"Home", R"(iPhone Mirroring has no "Home" key.)"},
      {"ENTER", R"(iPhone Mirroring has no "ENTER" key.)"},
      {" home", R"(iPhone Mirroring has no " home" key.)"},
      {"return", R"(iPhone Mirroring has no "return" key.)"},
      {"escape", R"(iPhone Mirroring has no "escape" key.)"},
      {"", R"(iPhone Mirroring has no "" key.)"},
      {"h\xC3\xB6me\"", "iPhone Mirroring has no \"h\xC3\xB6me\"\" key."},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    try {
      key(desktop.context, c.name);
      // Reached only when key returns normally; without it, a name that was wrongly accepted would
      // skip the message comparison below.
      ADD_FAILURE() << c.name;
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), c.message);
    }
    // The calls stop right after the preparation: the name is looked up before the front check, so
    // an unknown key never waits for the app to come forward.
    EXPECT_EQ(desktop.platform.calls, InputDesktop::preparation()) << c.name;
  }
}

// With no event source the events are still made, from a null source, and recorded as
// "sourceless". The flags must be set even when they are 0, because a new event may already carry
// modifiers the user is holding.
TEST_F(KeyboardTest, NamedKeysSetFlagsEvenWhenTheyAreZero) {
  state.eventSource.reset();
  key(context, "delete");
  EXPECT_EQ(afterPreparation(), (std::vector<std::string>{
                                    "@120000 post key-down 51 sourceless flags 0x0", "@120000 sleep 20000us",
                                    "@140000 post key-up 51 sourceless flags 0x0", "@140000 sleep 20000us"}));
}

// macOS keeps only the first 20 UTF-16 units of an event's text.
TEST_F(KeyboardTest, ACharacterLongerThan20UnitsGoesOutInPiecesCutBetweenCodePoints) {
  // U+0301 is one UTF-16 unit, so marks(19, U"e") is exactly 20 units and marks(20, U"e") is the
  // first to need a second piece. The base is taken by value and returned with the marks added.
  auto marks = [](int count, std::u32string base) {
    for (int i = 0; i < count; ++i) base += U'\u0301';
    return base;
  };
  // typeText takes UTF-8 while the cases are written as code points. The branches give one to four
  // bytes by size: U+0301 becomes CC 81, and U+1D167 becomes F0 9D 85 A7. Input is expected to be
  // valid code points, as nothing here checks for surrogates.
  auto utf8 = [](const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  std::u32string musical = U"a";
  for (int i = 0; i < 10; ++i) musical += U'\U0001D167';  // a combining mark outside the BMP
  struct Case {
    std::u32string cluster;
    std::vector<std::size_t> pieceSizes;  // UTF-16 units per key-down
  } cases[] = {
      {marks(19, U"e"), {20}},
      {marks(20, U"e"), {20, 1}},
      {marks(45, U"e"), {20, 20, 6}},
      {musical, {19, 2}},  // 21 units: the pair that would straddle 20 moves on whole
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    // The trailing b shows where the long character ends: its key-down may come only after the
    // single wait that follows the last piece.
    typeText(desktop.context, utf8(c.cluster) + "b");
    // The filter "sleep 12000us" does not match the preparation's "sleep 120000us", so only the
    // waits between characters are kept.
    std::vector<std::string> posts = desktop.platform.callsStartingWith({"post", "sleep 12000us"});
    // Each piece: a down and an up with the same text, no wait between pieces,
    // one 12 ms wait after the whole character.
    ASSERT_EQ(posts.size(), 2 * c.pieceSizes.size() + 1 + 3) << c.pieceSizes.size();
    // Posts come in pairs, down at 2i and up at 2i + 1. For sizes 20 and 1 that makes four posts,
    // then one wait, then three calls for b: eight in all.
    for (std::size_t i = 0; i < c.pieceSizes.size(); ++i) {
      const std::string& down = posts[2 * i];
      const std::string& up = posts[2 * i + 1];
      EXPECT_EQ(down.substr(0, 8), "@120000 ");
      EXPECT_EQ(down.substr(down.find(" text ")), up.substr(up.find(" text ")));
      // Counts units from the length of the record: " text " is 6 characters and n units of four
      // digits with spaces between take 5n - 1, together 5n + 5. For " text 0301" that is (10 - 5)
      // / 5 = 1.
      std::size_t units = (down.size() - down.find(" text ") - 5) / 5;
      EXPECT_EQ(units, c.pieceSizes[i]) << down;
    }
    EXPECT_EQ(posts[2 * c.pieceSizes.size()], at(120000, "sleep 12000us"));
    EXPECT_EQ(posts[2 * c.pieceSizes.size() + 1], at(132000, "post key-down 0 flags 0x0 text 0062"));
  }
  // The straddling pair: the first piece ends before the high surrogate.
  InputDesktop desktop;
  // The letter and nine pairs fill 19 units and a tenth pair would make 21, so the second piece
  // must be that pair alone and complete, D834 DD67.
  typeText(desktop.context, utf8(musical));
  auto downs = desktop.platform.callsStartingWith({"post key-down"});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[1], at(120000, "post key-down 0 flags 0x0 text D834 DD67"));
}

// Returns a visible marker on success instead of an empty string, so a failed comparison says
// plainly that the command went through. Only HelperError is caught; any other exception reaches
// the test.
std::string failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const HelperError& e) {
    return e.description();
  }
  return "(no failure)";
}

// Text events are made with the modifiers of the moment (a Mac copies the
// user's held Shift or Command into them): they must say "none" themselves.
TEST_F(KeyboardTest, EveryTextEventSaysItCarriesNoModifier) {
  // Three characters, two events each. The capital B carries its case in the text itself, so it
  // needs no Shift flag either.
  typeText(context, "aB\xC3\xA9");
  auto texts = platform.callsStartingWith({"post key-"});
  ASSERT_EQ(texts.size(), 6u);
  for (const std::string& post : texts) EXPECT_NE(post.find(" flags 0x0 text "), std::string::npos) << post;
}

TEST_F(KeyboardTest, LosingTheKeyboardStopsTheTextAndCountsWhatWasSent) {
  // thumbs up with skin tone, e + accent, line feed, x, y: five characters.
  const std::string text = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "e\xCC\x81\nxy";
  // Call numbers line up with characters. The first front-most look is the one before the loop, so
  // look n, from 2 on, comes just before character n; each character here has one key-down, so
  // key-down n belongs to character n. Losing either at n leaves n - 1 characters sent, and the
  // line feed counts like any other.
  struct Case {
    const char* what;
    int frontLostAtCall;    // frontmostApplication call that answers another app (0: never)
    int withheldAtKeyDown;  // key-down held back at the moment of the key (a grab, the focus; 0: never)
    std::size_t sent;
  } cases[] = {
      {"focus taken before the 2nd", 2, 0, 1},
      {"focus taken before the 4th", 4, 0, 3},
      {"focus taken before the last", 5, 0, 4},
      {"the 1st held back, after the checks", 0, 1, 0},
      {"the 2nd held back", 0, 2, 1},
      {"the line feed held back", 0, 3, 2},
      {"the last held back", 0, 5, 4},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    // Process 99 stands for another app taking the front at the chosen look; every other look
    // answers 7, the mirroring app.
    desktop.platform.frontmostOnCall = [&](int call) {
      return std::optional(RunningApp{call == c.frontLostAtCall ? 99 : 7});
    };
    desktop.platform.keyDownReachesOnCall = [&](int call) { return call != c.withheldAtKeyDown; };
    EXPECT_EQ(failureOf([&] { typeText(desktop.context, text); }),
              "iPhone Mirroring lost the keyboard after " + std::to_string(c.sent) +
                  " of 5 characters; the rest were not sent.")
        << c.what;
    // Nothing after the loss (no key-up for a key-down held back), and no
    // waiting for the app to come back.
    const std::string& last = desktop.platform.calls.back();
    EXPECT_TRUE(last.find("frontmostApplication") != std::string::npos ||
                last.find("withheld key-down") != std::string::npos)
        << c.what << ": " << last;
    // The withheld key-down must name process 7, which shows the key was addressed to the
    // mirroring app and not posted to whichever app was in front.
    if (c.withheldAtKeyDown) {
      EXPECT_NE(last.find(" for 7"), std::string::npos) << c.what << ": " << last;
    }
    // The single match is the activation made during the preparation. A second one, or a 50 ms
    // sleep, would mean the code tried to win the front back in the middle of the text.
    EXPECT_TRUE(desktop.platform.callsStartingWith({"sleep 50000us", "activate"}).size() == 1) << c.what;
    // A withheld key-down is recorded under its own name and not counted here, so the number of
    // real key-downs must agree with the count in the message.
    std::size_t keyDowns = desktop.platform.callsStartingWith({"post key-down"}).size();
    EXPECT_EQ(keyDowns, c.sent) << c.what;
  }
}

// When the key-down is withheld, key looks at the keyboard once more to choose its message. The
// key-up and the 20 ms wait are both skipped, so the withheld key and that second look share the
// stamp 120000.
TEST_F(KeyboardTest, ANamedKeyHeldBackAtTheMomentOfTheKeySaysWhy) {
  struct Case {
    const char* what;
    bool grabbedAfter;  // what a look at the keyboard finds once the key was held back
    const char* message;
  } cases[] = {
      {"a grab came", true,
       "Another app holds the keyboard (a password prompt or a menu, say), so no keys were sent."},
      {"the focus moved", false,
       "iPhone Mirroring did not come to the front, so no keys were sent. Close whatever covers it and try "
       "again."},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    desktop.platform.keyDownReachesOnCall = [](int) { return false; };
    // The first look is the check before the key and must find the keyboard free, or the command
    // would fail there and never try the key. Only the second look, after the key was held back,
    // tells the two cases apart.
    desktop.platform.keyboardHeldOnCall = [&](int call) { return call > 1 && c.grabbedAfter; };
    EXPECT_EQ(failureOf([&] { key(desktop.context, "home"); }), c.message) << c.what;
    EXPECT_EQ(desktop.afterPreparation(),
              (std::vector<std::string>{at(120000, "withheld key-down 18 flags 0x100000 for 7"),
                                        at(120000, "keyboardHeldElsewhere")}))
        << c.what;
  }
}

// Looks at the front-most app: one before the loop, then one each for b and c. Each further look
// would add delay to every character of a long text.
TEST_F(KeyboardTest, LaterCharactersAreCheckedWithoutWaiting) {
  typeText(context, "abc");
  // One look at the front-most app before each character after the first
  // (the keyboard grab is looked at with each key-down), and no other wait
  // than the 12 ms.
  EXPECT_EQ(platform.callsStartingWith({"frontmostApplication"}).size(), 1u + 2u);
  EXPECT_EQ(platform.callsStartingWith({"keyboardHeldElsewhere"}).size(), 1u);
  EXPECT_EQ(platform.nowMicroseconds, 120000u + 3 * 12000u);
}

// The time a check took is subtracted from the wait after that same character, up to 6 ms. With
// 800 us checks, b goes out at 132800, waits 11.2 ms until 144000, and c follows its own check at
// 144800. With 20 ms checks, b goes out at 152000, waits the minimum 6 ms until 158000, and c
// follows at 178000.
TEST_F(KeyboardTest, TheChecksComeOutOfTheWaitSoCharactersStay12MsApart) {
  struct Case {
    std::uint64_t checkMicros;  // what each look at the front-most app takes
    std::vector<std::string> downs;
  } cases[] = {
      {0, {at(120000, "post key-down 0 flags 0x0 text 0061"), at(132000, "post key-down 0 flags 0x0 text 0062"),
           at(144000, "post key-down 0 flags 0x0 text 0063")}},
      // b: 12 ms after a plus its own check; c: 12 ms after b.
      {800, {at(120000, "post key-down 0 flags 0x0 text 0061"), at(132800, "post key-down 0 flags 0x0 text 0062"),
             at(144800, "post key-down 0 flags 0x0 text 0063")}},
      // A slow check takes at most half the wait away: never two characters together.
      {20000, {at(120000, "post key-down 0 flags 0x0 text 0061"), at(152000, "post key-down 0 flags 0x0 text 0062"),
               at(178000, "post key-down 0 flags 0x0 text 0063")}},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    desktop.platform.frontmostOnCall = [&](int call) {
      // Moves the simulated clock forward during the look, as a slow system call would. The first
      // look is left out because it happens before the loop and would shift the first character
      // away from 120000.
      if (call > 1) desktop.platform.nowMicroseconds += c.checkMicros;
      return std::optional(RunningApp{7});
    };
    typeText(desktop.context, "abc");
    EXPECT_EQ(desktop.platform.callsStartingWith({"post key-down"}), c.downs) << c.checkMicros;
  }
}

TEST_F(KeyboardTest, AnotherProgramHoldingTheKeyboardStopsTypingAndKeysBeforeTheFirst) {
  // The plus sign turns each lambda into a plain function pointer; the three closures have
  // different types and could not share one braced list otherwise.
  for (auto command : {+[](Context& c) { typeText(c, "tapped-secret\n"); }, +[](Context& c) { key(c, "home"); },
                       +[](Context& c) { key(c, "enter"); }}) {
    InputDesktop desktop;
    desktop.platform.keyboardHeld = true;
    EXPECT_EQ(failureOf([&] { command(desktop.context); }),
              "Another app holds the keyboard (a password prompt or a menu, say), so no keys were sent.");
    // Besides no posts, there must be no attempt to create an event and no prepareText: the
    // keyboard check comes before the platform is told anything about the text.
    EXPECT_TRUE(desktop.platform.callsStartingWith({"post", "no event", "prepareText"}).empty());
  }
}

// The platform is asked about each character only when its turn comes, so those before a refused
// one have already gone out and the message has to count them. In the third case a, b and the line
// feed were sent, hence 3 of 4 and three key-downs, one of them Return.
TEST_F(KeyboardTest, ACharacterNoKeyCanTypeStopsTheTextBeforeAnyOfItsEvents) {
  struct Case {
    std::string text;
    std::u16string refused;
    std::string message;
    std::size_t keyDowns;
  } cases[] = {
      {"a\xCE\xB2" "c", u"\u03B2",
       "The character \"\xCE\xB2\" could not be typed: no key is free for it. 1 of 3 characters were sent.", 1},
      {"\xE6\x97\xA5\n", u"\u65E5",
       "The character \"\xE6\x97\xA5\" could not be typed: no key is free for it. 0 of 2 characters were sent.", 0},
      // The character as typed, all its code points, quotes and all.
      {"ab\ne\xCC\x81", u"e\u0301",
       "The character \"e\xCC\x81\" could not be typed: no key is free for it. 3 of 4 characters were sent.", 3},
      {"x\"", u"\"", "The character \"\"\" could not be typed: no key is free for it. 1 of 2 characters were sent.", 1},
  };
  for (const Case& c : cases) {
    InputDesktop desktop;
    desktop.platform.untypeable = {c.refused};
    EXPECT_EQ(failureOf([&] { typeText(desktop.context, c.text); }), c.message);
    EXPECT_EQ(desktop.platform.callsStartingWith({"post key-down"}).size(), c.keyDowns) << c.message;
    // prepareText is the last call because a refusal ends the command before the front check and
    // before any event of that character.
    EXPECT_NE(desktop.platform.calls.back().find("prepareText"), std::string::npos) << c.message;
  }
}

// Tests the splitting on its own, with small limits that typeText does not use. With a limit of 2,
// "a" followed by a pair would be 3 units, so the pair starts a new piece and the first is left
// short.
TEST(Utf16Pieces, CutOnlyBetweenCodePoints) {
  EXPECT_TRUE(utf16Pieces(U"", 20).empty());
  EXPECT_EQ(utf16Pieces(U"abc", 20), std::vector<std::u16string>{u"abc"});
  EXPECT_EQ(utf16Pieces(U"abc", 2), (std::vector<std::u16string>{u"ab", u"c"}));
  EXPECT_EQ(utf16Pieces(U"a\U0001F44D", 2), (std::vector<std::u16string>{u"a", u"\U0001F44D"}));
  // A limit below a pair's size still keeps the pair whole.
  EXPECT_EQ(utf16Pieces(U"\U0001F44D\U0001F44D", 1),
            (std::vector<std::u16string>{u"\U0001F44D", u"\U0001F44D"}));
}

}  // namespace
}  // namespace tapwright
