#include "input/graphemes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tapwright {
namespace {

std::string utf8(char32_t c) {
  std::string out;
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
  return out;
}

// The Unicode Consortium's own table of break cases (Debian: unicode-data).
// Lines look like "÷ 0020 × 0308 ÷ 0020 ÷	# comment".
TEST(GraphemeClusters, AgreeWithTheUnicodeBreakTestTable) {
  std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  if (!file) GTEST_SKIP() << "GraphemeBreakTest.txt is not installed (package unicode-data)";
  std::string line;
  int checked = 0;
  while (std::getline(file, line)) {
    std::string cases = line.substr(0, line.find('#'));
    if (cases.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream tokens(cases);
    std::string token, text;
    std::vector<std::u32string> expected;
    bool breakBefore = true;
    while (tokens >> token) {
      if (token == "\xC3\xB7") {  // ÷
        breakBefore = true;
      } else if (token == "\xC3\x97") {  // ×
        breakBefore = false;
      } else {
        char32_t c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
        if (breakBefore || expected.empty()) expected.emplace_back();
        expected.back().push_back(c);
        text += utf8(c);
      }
    }
    EXPECT_EQ(graphemeClusters(text), expected) << line;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(GraphemeClusters, EmptyTextHasNoCharacters) { EXPECT_TRUE(graphemeClusters("").empty()); }

TEST(GraphemeClusters, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::vector<std::u32string> clusters;
  } cases[] = {
      {"a\xFF"
       "b",
       {U"a", U"\uFFFD", U"b"}},
      {"\xC3", {U"\uFFFD"}},                                               // cut short
      {"\xED\xA0\x80", {U"\uFFFD", U"\uFFFD", U"\uFFFD"}},                 // an encoded surrogate
      {"\xF4\x90\x80\x80", {U"\uFFFD", U"\uFFFD", U"\uFFFD", U"\uFFFD"}},  // beyond U+10FFFF
      {"\xC0\xAF", {U"\uFFFD", U"\uFFFD"}},                                // overlong
  };
  for (const Case& c : cases) EXPECT_EQ(graphemeClusters(c.bytes), c.clusters);
}

TEST(ToUtf16, WritesSurrogatePairsOutsideTheBasicPlane) {
  EXPECT_EQ(toUtf16(U"A\u00E9\U0001F44D\U0010FFFF\uFFFF"), u"A\u00E9\U0001F44D\U0010FFFF\uFFFF");
  EXPECT_EQ(toUtf16(U"\U0001F44D"), (std::u16string{0xD83D, 0xDC4D}));
}

}  // namespace
}  // namespace tapwright
