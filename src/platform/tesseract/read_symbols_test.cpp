#include "platform/tesseract/read_symbols.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tapwright::ocr {
namespace {

// Characters as the engine read them, written "|+3[7-26]": a bar where an
// engine word starts, the text, its columns; all read at 90% in words of 80%.
std::vector<ReadSymbol> symbols(const std::string& written) {
  std::vector<ReadSymbol> out;
  std::istringstream in(written);
  for (std::string token; in >> token;) {
    ReadSymbol s;
    s.startsWord = token[0] == '|';
    if (s.startsWord) token.erase(0, 1);
    const std::size_t open = token.rfind('['), dash = token.find('-', open);
    s.text = token.substr(0, open);
    s.left = std::stoll(token.substr(open + 1, dash - open - 1));
    s.right = std::stoll(token.substr(dash + 1));
    s.confidence = 90;
    s.wordConfidence = 80;
    out.push_back(s);
  }
  return out;
}

std::string texts(const std::vector<ReadWord>& words) {
  std::string out;
  for (const ReadWord& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

TEST(WordsOf, DigitGroupsComeApartWhereTheScreenSpacesThem) {
  // The characters of phone numbers on rendered screens, lines 28 pixels
  // high, as the engine read them: it ran groups together across narrow
  // spaces. A 1 is narrow in Cantarell and centred in a digit's width in
  // Noto Sans, where "12" stands as far apart as Cantarell's "2 1".
  const struct {
    const char* font;
    const char* read;
    const char* expected;
  } cases[] = {
      {"Cantarell",
       "|+[7-26] 3[29-48] 3[51-69] |4[79-101] |7[110-128] 2[131-149] 1[159-171] 0[176-196] "
       "|2[207-225] 0[228-248] |3[260-278] 0[281-301]",
       "+33 4 72 10 20 30"},
      {"Cantarell",
       "|+[98-111] 1[112-119] 4[128-142] 1[142-150] 5[154-165] |5[173-185] 5[187-198] 5[200-211] "
       "|0[219-232] 1[232-241] 3[244-256] 2[258-269]",
       "+1 415 555 0132"},
      {"Noto Sans",
       "|+[6-24] 3[28-46] 3[50-68] |1[84-93] |4[112-132] 3[135-153] |5[167-184] 5[189-206] "
       "|1[222-232] 2[242-259] |0[275-292] 7[295-313]",
       "+33 1 43 55 12 07"},
      {"a figure",
       "|2[7-25] 4[28-46] 1[51-60] 7[65-83] |and[95-140] |1[150-159] 9[162-180] 9[183-201] 1[206-215]",
       "2417 and 1991"},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(wordsOf(symbols(c.read), 28)), c.expected) << c.font;
}

TEST(WordsOf, KeysTakenForOneWordComeApartEachWithItsOwnConfidence) {
  std::vector<ReadSymbol> keys = symbols("|Q[0-10] W[20-32] E[42-50] R[60-68]");
  keys[1].confidence = 60;
  const std::vector<ReadWord> words = wordsOf(keys, 20);
  ASSERT_EQ(texts(words), "Q W E R");
  EXPECT_EQ(words[0].confidence, 90);
  EXPECT_EQ(words[1].confidence, 60);
  EXPECT_EQ(words[1].left, 20);
  EXPECT_EQ(words[1].right, 32);
  // Split in two only, a word keeps the engine's word confidence.
  EXPECT_EQ(wordsOf(symbols("|ab[0-10] cd[20-32]"), 20).front().confidence, 80);
}

}  // namespace
}  // namespace tapwright::ocr
