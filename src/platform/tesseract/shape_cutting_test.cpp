#include "platform/tesseract/shape_cutting.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/tesseract/text_regions.h"

namespace tapwright::ocr {
namespace {

constexpr std::int64_t kWidth = 300, kHeight = 120;
constexpr std::uint8_t kPaper = 240, kInk = 30;

struct Page {
  std::vector<std::uint8_t> grey = std::vector<std::uint8_t>(kWidth * kHeight, kPaper);
  void fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
            std::uint8_t value) {
    for (std::int64_t y = top; y < bottom; ++y)
      for (std::int64_t x = left; x < right; ++x) grey[static_cast<std::size_t>(y * kWidth + x)] = value;
  }
  // A line of letter-like strokes: 2-pixel stems 10 high, 6 pixels apart.
  void line(std::int64_t left, std::int64_t right, std::int64_t top) {
    for (std::int64_t x = left; x + 2 <= right; x += 6) fill(x, top, x + 2, top + 10, kInk);
  }
};

// Two lines of text, 6 rows apart, starting at x 60.
Page twoLines() {
  Page page;
  page.line(60, 200, 40);
  page.line(60, 160, 56);
  return page;
}

TEST(CutShapes, TableOfShapesBesideText) {
  struct Case {
    const char* name;
    std::int64_t left, top, right, bottom;  // the shape
    std::uint8_t value;
    bool cut;
  } cases[] = {
      {"an icon spanning both lines", 24, 38, 50, 66, 90, true},
      {"a colour bar twice the text's height", 48, 36, 52, 68, 90, true},
      {"an avatar-sized dark square", 20, 37, 48, 67, 10, true},
      {"a stem as high as the text", 54, 40, 56, 50, kInk, false},
  };
  for (const Case& c : cases) {
    Page page = twoLines();
    page.fill(c.left, c.top, c.right, c.bottom, c.value);
    StrokeMask mask(page.grey, kWidth, kHeight);
    ASSERT_TRUE(mask.at(c.left + 1, c.top + 1)) << c.name << ": the shape is among the strokes";
    const ShapeCut result = cutShapes(mask, page.grey, PixelRect{0, 0, kWidth, kHeight});
    EXPECT_EQ(result.cut, c.cut) << c.name;
    EXPECT_EQ(mask.at(c.left + 1, c.top + 1), !c.cut) << c.name;
    EXPECT_TRUE(mask.at(61, 45)) << c.name << ": the text stays";
    EXPECT_TRUE(mask.at(61, 60)) << c.name << ": the text stays";
    EXPECT_EQ(result.textHeight, 10) << c.name;
  }
}

TEST(CutShapes, AnIconsSymbolGoesWithItButAKeysLetterStays) {
  Page icon = twoLines();
  icon.fill(20, 38, 48, 66, 90);   // a square icon
  icon.fill(28, 50, 40, 53, 250);  // its white bar
  StrokeMask iconMask(icon.grey, kWidth, kHeight);
  cutShapes(iconMask, icon.grey, PixelRect{0, 0, kWidth, kHeight});
  EXPECT_FALSE(iconMask.at(30, 51));

  Page key = twoLines();
  key.fill(20, 30, 44, 70, 90);    // a key, taller than wide
  key.fill(31, 45, 33, 55, kInk);  // its letter
  StrokeMask keyMask(key.grey, kWidth, kHeight);
  cutShapes(keyMask, key.grey, PixelRect{0, 0, kWidth, kHeight});
  EXPECT_FALSE(keyMask.at(21, 31));
  EXPECT_TRUE(keyMask.at(31, 50));
}

TEST(CutShapes, ChartBarsOfALettersProportionsGoAndTheirLabelsStay) {
  // Bars 12 wide and 28 to 40 high, 8 apart, standing on a row of labels:
  // each has a tall letter's proportions, and the paper between two bars is
  // a light stroke of the same height.
  Page page;
  const std::int64_t heights[] = {28, 34, 40, 31, 36};
  for (std::int64_t i = 0; i < 5; ++i) page.fill(60 + i * 20, 80 - heights[i], 72 + i * 20, 80, 90);
  page.line(60, 160, 84);
  StrokeMask mask(page.grey, kWidth, kHeight);
  ASSERT_TRUE(mask.at(61, 70));
  const ShapeCut result = cutShapes(mask, page.grey, PixelRect{60, 40, 160, 94});
  EXPECT_TRUE(result.cut);
  for (std::int64_t i = 0; i < 5; ++i) EXPECT_FALSE(mask.at(61 + i * 20, 75)) << "bar " << i;
  EXPECT_TRUE(mask.at(61, 90)) << "the labels stay";
  EXPECT_EQ(result.textHeight, 10);
}

TEST(CutShapes, TextAloneLosesNothing) {
  Page page = twoLines();
  StrokeMask mask(page.grey, kWidth, kHeight);
  EXPECT_FALSE(cutShapes(mask, page.grey, PixelRect{0, 0, kWidth, kHeight}).cut);
}

TEST(FindTextStretches, TwoLinesBesideAnIconAreTwoStretchesWithoutTheIcon) {
  Page page = twoLines();
  page.fill(24, 38, 50, 66, 90);
  const std::vector<PixelRect> stretches = findTextStretches(page.grey, kWidth, kHeight);
  ASSERT_EQ(stretches.size(), 2u);
  // Each line, from right of the icon (the paper next to the text may come
  // with it) to its end.
  EXPECT_GE(stretches[0].left, 50);
  EXPECT_EQ(stretches[0].top, 40);
  EXPECT_EQ(stretches[0].bottom, 50);
  EXPECT_EQ(stretches[0].right, 200);
  EXPECT_GE(stretches[1].left, 50);
  EXPECT_EQ(stretches[1].top, 56);
  EXPECT_EQ(stretches[1].bottom, 66);
  EXPECT_EQ(stretches[1].right, 158);
}

TEST(ColumnsWithStrokes, TheGapBesideTwoLinesIsMeasuredAtTheirLineHeight) {
  // A badge's disc as high as both lines, 20 columns right of the longer
  // line: wider than a word space of the lines, narrower than the lines are
  // high together. Measured with a window as wide as the band, the light gap
  // is itself narrower than the window and comes out as a stroke.
  Page page = twoLines();
  page.fill(220, 40, 246, 66, 120);
  const StrokeMask mask(page.grey, kWidth, kHeight);
  const PixelRect band{60, 40, 246, 66};
  auto longestGap = [&](const std::vector<char>& columns) {
    std::int64_t longest = 0, run = 0;
    for (char c : columns) longest = std::max(longest, run = c ? 0 : run + 1);
    return longest;
  };
  EXPECT_GE(longestGap(mask.columnsWithStrokes(band, 10)), 20);
  EXPECT_LT(longestGap(mask.columnsWithStrokes(band)), 10);
}

}  // namespace
}  // namespace tapwright::ocr
