#include "platform/tesseract/junk_filter.h"

#include <gtest/gtest.h>

namespace tapwright::ocr {
namespace {

std::string joined(const std::vector<ReadWord>& words) {
  std::string out;
  for (const ReadWord& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

TEST(KeepText, TableOfLines) {
  struct Case {
    std::vector<ReadWord> read;
    const char* kept;
  } cases[] = {
      {{{"all", 55}, {"Wi-Fi", 95}, {"Home", 96}}, "Wi-Fi Home"},  // signal bars before a label
      {{{"Search", 93}, {"Q", 40}}, "Search"},                     // a magnifier after it
      {{{"O", 50}, {"oll", 60}, {"Focus", 96}}, "Focus"},          // one after another from the end
      {{{"Call", 90}, {"O", 50}, {"me", 92}}, "Call O me"},        // never from between two words
      {{{"=", 90}, {"Sounds", 95}, {"&", 90}, {"Haptics", 94}, {">", 91}}, "Sounds & Haptics"},
      {{{"On", 92}}, "On"},             // short and certain: a word
      {{{"Müller", 60}}, "Müller"},     // long: a word however doubtful
      {{{"ü", 40}}, ""},                // one character, counted as one
      {{{"12", 91}, {"—", 95}}, "12"},  // a dash alone is a mark
  };
  for (const Case& c : cases) {
    std::string line;
    for (const ReadWord& w : c.read) line += w.text + " ";
    EXPECT_EQ(joined(keepText(c.read)), c.kept) << line;
  }
}

TEST(KeepText, KeepsTheWordsBoxes) {
  const std::vector<ReadWord> kept = keepText({{"all", 50, 0, 20}, {"Mail", 96, 40, 90}});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], (ReadWord{"Mail", 96, 40, 90}));
}

}  // namespace
}  // namespace tapwright::ocr
