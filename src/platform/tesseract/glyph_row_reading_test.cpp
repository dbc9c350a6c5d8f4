#include "platform/tesseract/glyph_row_reading.h"

#include <gtest/gtest.h>

namespace tapwright::ocr {
namespace {

// A piece `width` wide and 3 high, each column holding its own index plus
// `base`, so that every copied column tells where it came from.
LineImage piece(std::int64_t width, std::uint8_t base) {
  LineImage line;
  line.width = width;
  line.height = 3;
  line.scale = 2.0;
  for (std::int64_t y = 0; y < 3; ++y)
    for (std::int64_t x = 0; x < width; ++x) line.pixels.push_back(static_cast<std::uint8_t>(base + x));
  return line;
}

std::vector<std::uint8_t> row(const GlyphRowImage& image, std::int64_t y) {
  return {image.image.pixels.begin() + y * image.image.width,
          image.image.pixels.begin() + (y + 1) * image.image.width};
}

TEST(ComposeGlyphRow, GlyphsStandAGapApartWithTheRowsEndsKeepingTheirMargins) {
  // Glyphs at columns 4-6, 3-8 and 5-7 of pieces 10, 11 and 12 wide; a gap of
  // 3 takes one column before each glyph after the first and two after each
  // glyph before the last.
  const GlyphRowImage composed =
      composeGlyphRow({piece(10, 0), piece(11, 100), piece(12, 200)}, {{4, 6}, {3, 8}, {5, 7}}, 3);
  const std::vector<std::uint8_t> expected{0,   1,   2,   3,   4,   5,   6,   7,    // first: margin, glyph, 2
                                           102, 103, 104, 105, 106, 107, 108, 109,  // 1, glyph, 2
                                           204, 205, 206, 207, 208, 209, 210, 211};  // 1, glyph, margin
  EXPECT_EQ(composed.image.height, 3);
  EXPECT_EQ(composed.image.scale, 2.0);
  for (std::int64_t y = 0; y < 3; ++y) EXPECT_EQ(row(composed, y), expected);
  EXPECT_EQ(composed.spans, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 8}, {8, 16}, {16, 24}}));
}

TEST(ComposeGlyphRow, AGapWiderThanAPiecesMarginTakesThePieceWhole) {
  const GlyphRowImage composed = composeGlyphRow({piece(4, 0), piece(4, 100)}, {{1, 3}, {1, 3}}, 10);
  EXPECT_EQ(row(composed, 0), (std::vector<std::uint8_t>{0, 1, 2, 3, 100, 101, 102, 103}));
}

TEST(ComposeGlyphRow, PiecesOfDifferentHeightsOrNoneMakeNoImage) {
  LineImage taller = piece(5, 0);
  taller.height = 2;
  taller.pixels.resize(10);
  EXPECT_EQ(composeGlyphRow({piece(5, 0), taller}, {{1, 2}, {1, 2}}, 2).image.width, 0);
  EXPECT_TRUE(composeGlyphRow({}, {}, 2).spans.empty());
}

}  // namespace
}  // namespace tapwright::ocr
