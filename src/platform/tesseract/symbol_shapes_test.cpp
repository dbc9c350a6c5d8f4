#include "platform/tesseract/symbol_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapwright::ocr {
namespace {

// A line image drawn from rows of text: '#' ink, anything else paper; as
// much paper again follows on the right, as in a line with its margin.
LineImage drawn(const std::vector<std::string>& rows) {
  LineImage line;
  line.height = static_cast<std::int64_t>(rows.size());
  line.width = static_cast<std::int64_t>(rows[0].size() * 2);
  line.textHeight = line.height;
  for (const std::string& row : rows) {
    for (char c : row) line.pixels.push_back(c == '#' ? 20 : 240);
    line.pixels.insert(line.pixels.end(), row.size(), 240);
  }
  return line;
}

TEST(SymbolShapes, TableOfInk) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool symbol;
  } cases[] = {
      {"signal bars of rising height",
       {"..........##.",
        ".......##.##.",
        "....##.##.##.",
        ".##.##.##.##.",
        ".##.##.##.##.",
        ".##.##.##.##."},
       true},
      {"bars of one height (ll) are letters",
       {".##.##.##.",
        ".##.##.##.",
        ".##.##.##.",
        ".##.##.##.",
        ".##.##.##.",
        ".##.##.##."},
       false},
      {"a filled square (an icon)",
       {"........",
        ".######.",
        ".######.",
        ".######.",
        ".######.",
        "........"},
       true},
      {"a ring (an O) is a letter",
       {"..####..",
        ".#....#.",
        ".#....#.",
        ".#....#.",
        ".#....#.",
        "..####.."},
       false},
      {"a square beside a letter is not wholly a symbol",
       {"..............",
        ".######..####.",
        ".######.#.....",
        ".######.#.....",
        ".######..####.",
        ".............."},
       false},
      {"paper alone", {"......", "......"}, false},
  };
  for (const Case& c : cases) {
    const LineImage line = drawn(c.rows);
    EXPECT_EQ(isSymbolNotText(line, 0, line.width), c.symbol) << c.what;
  }
}

TEST(SymbolShapes, TheWholeRunOfColumnsCountsWhereTheWordCoversPartOfIt) {
  const LineImage line = drawn({"..............",
                                "..######...#..",
                                "..######...#..",
                                "..######...#..",
                                "..######...#..",
                                ".............."});
  // The engine's box over the square's middle: the square, a symbol.
  EXPECT_TRUE(isSymbolNotText(line, 4, 6));
  // Over the upright stroke: a letter.
  EXPECT_FALSE(isSymbolNotText(line, 11, 12));
}

}  // namespace
}  // namespace tapwright::ocr
