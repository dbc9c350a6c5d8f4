#include "platform/tesseract/row_of_glyphs.h"

#include <gtest/gtest.h>

namespace tapwright::ocr {
namespace {

// Lower-case keys of one row at 2x: x-height letters 17 high from row 100, an
// ascender from 93, a descender down to 124.
const PixelRect kW{20, 100, 44, 117}, kE{60, 100, 76, 117}, kT{100, 93, 112, 117}, kY{130, 100, 146, 124};

TEST(ReadingAreas, LoneLettersOfARowAreReadAtTheRowsHeight) {
  const std::vector<PixelRect> areas = readingAreas({kW, kE, kT, kY});
  for (const PixelRect& area : areas) {
    EXPECT_EQ(area.top, 93);
    EXPECT_EQ(area.bottom, 124);
  }
  EXPECT_EQ(areas[0].left, kW.left);
  EXPECT_EQ(areas[0].right, kW.right);
}

TEST(ReadingAreas, StretchesOutsideARowOfLettersStayAsTheyAre) {
  const struct {
    const char* what;
    std::vector<PixelRect> stretches;
  } cases[] = {
      {"two glyphs are no row", {kW, kT}},
      {"words are no glyphs", {{0, 100, 120, 117}, {140, 93, 260, 124}, {280, 100, 400, 117}}},
      {"letters of two lines", {kW, {60, 130, 76, 147}, {100, 160, 116, 177}}},
      {"a capital twice as high", {kW, {60, 80, 90, 124}, {100, 60, 130, 124}}},
  };
  for (const auto& c : cases) EXPECT_EQ(readingAreas(c.stretches), c.stretches) << c.what;
}

TEST(ReadingAreas, ARowMoreThanTwiceTheLettersHeightLeavesItAlone) {
  // Glyphs of twice its height, one reaching above it and one below: together
  // they span three times the letter, rows of two lines.
  const std::vector<PixelRect> areas = readingAreas({kW, {60, 84, 80, 118}, {100, 100, 120, 134}});
  EXPECT_EQ(areas[0], kW);
}

TEST(GlyphRows, EachRowOfLettersLeftToRightAndEachLetterInOneRow) {
  // The keys of two rows given out of order, a word beside the first row, and
  // two glyphs on a third line: no row.
  const PixelRect a{30, 140, 46, 157}, s{70, 140, 86, 157}, d{110, 133, 126, 157};
  const std::vector<PixelRect> stretches{kT, a, kW, {200, 100, 320, 117}, d,
                                         kY, s, kE, {20, 180, 36, 197},   {60, 180, 76, 197}};
  EXPECT_EQ(glyphRows(stretches), (std::vector<std::vector<std::size_t>>{{2, 7, 0, 5}, {1, 6, 4}}));
}

TEST(GlyphHeights, XHeightLettersStandLowerThanTheRowsTallest) {
  // w and e stand 17 above the baseline at 117, t 24, y's descender below it.
  const std::vector<GlyphHeight> heights = glyphHeights({kW, kE, kT, kY});
  EXPECT_EQ(heights, (std::vector<GlyphHeight>{GlyphHeight::xHeight, GlyphHeight::xHeight, GlyphHeight::full,
                                               GlyphHeight::xHeight}));
}

TEST(GlyphHeights, ARowOfOneHeightTellsNothing) {
  // Capitals W, E, T all 24 high: nothing says whether they are small.
  const PixelRect w{20, 93, 44, 117}, e{60, 93, 76, 117}, t{100, 93, 112, 117};
  EXPECT_EQ(glyphHeights({w, e, t}), std::vector<GlyphHeight>(3, GlyphHeight::unknown));
  // Nor does a glyph outside any row.
  EXPECT_EQ(glyphHeights({kW}), std::vector<GlyphHeight>{GlyphHeight::unknown});
}

TEST(WithCaseOfHeight, OnlyLettersWhoseCasesShareAShapeChange) {
  const struct {
    const char* reading;
    GlyphHeight height;
    const char* expected;
  } cases[] = {
      {"W", GlyphHeight::xHeight, "w"}, {"o", GlyphHeight::full, "O"},    {"S", GlyphHeight::full, "S"},
      {"x", GlyphHeight::unknown, "x"}, {"A", GlyphHeight::xHeight, "A"}, {"Cc", GlyphHeight::xHeight, "Cc"},
      {"3", GlyphHeight::xHeight, "3"}, {"é", GlyphHeight::full, "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(withCaseOfHeight(c.reading, c.height), c.expected) << c.reading;
}

}  // namespace
}  // namespace tapwright::ocr
