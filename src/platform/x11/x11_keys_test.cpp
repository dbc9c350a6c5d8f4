// GoogleTest before any X header: X.h defines None, a name GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/x11/x11_keys.h"

#include <X11/keysym.h>

#include <limits>

namespace tapwright::x11 {
namespace {

TEST(X11Keys, NamedKeysAndReturnMapToTheirXKeys) {
  EXPECT_EQ(keysymForVirtualKey(18), KeySym{XK_1});
  EXPECT_EQ(keysymForVirtualKey(19), KeySym{XK_2});
  EXPECT_EQ(keysymForVirtualKey(20), KeySym{XK_3});
  EXPECT_EQ(keysymForVirtualKey(36), KeySym{XK_Return});
  EXPECT_EQ(keysymForVirtualKey(51), KeySym{XK_BackSpace});
  EXPECT_EQ(keysymForVirtualKey(0), KeySym{XK_a});
  EXPECT_EQ(keysymForVirtualKey(53), std::nullopt);
}

TEST(X11Keys, CharactersTypeThroughLatin1OrUnicodeKeysyms) {
  struct Case {
    char32_t c;
    KeySym sym;
  } cases[] = {
      {U'H', XK_H},
      {U' ', XK_space},
      {U'~', XK_asciitilde},
      {U'\u00E9', XK_eacute},
      {U'\u00A0', XK_nobreakspace},
      {U'\u00FF', XK_ydiaeresis},
      {U'\u0301', 0x01000301},
      {U'\u20AC', 0x010020AC},
      {U'\U0001F44D', 0x0101F44D},
      {U'\U0001F1EB', 0x0101F1EB},
      {U'\r', XK_Return},
      {U'\n', XK_Linefeed},
      {U'\t', XK_Tab},
      {U'\0', 0x01000000},
      {U'\u0085', 0x01000085},
      {U'\x7F', XK_Delete},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keysymForCodePoint(c.c), c.sym) << std::hex << static_cast<unsigned>(c.c);
}

TEST(X11Keys, Utf16DecodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(codePointsOf(u"a\U0001F44D\U0001F3FDb"), U"a\U0001F44D\U0001F3FDb");
  EXPECT_EQ(codePointsOf(std::u16string{0xD83D}), U"\uFFFD");
  EXPECT_EQ(codePointsOf(std::u16string{0xDC4D, 0xD83D, u'x'}), U"\uFFFD\uFFFDx");
}

TEST(X11Keys, ScreenCoordinatesAreThePixelContainingThePoint) {
  struct Case {
    double value;
    int pixel;
  } cases[] = {
      {250, 250},
      {250.999, 250},
      {-0.5, -1},
      {-20, -20},
      {1e12, 32767},
      {-1e12, -32768},
      {std::numeric_limits<double>::infinity(), 32767},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(screenCoordinate(c.value), c.pixel) << c.value;
}

}  // namespace
}  // namespace tapwright::x11
