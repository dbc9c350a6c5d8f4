/*
 * Checks the box conversion by a round trip through convertBox, and the page split on synthetic
 * pages where each inked row holds a single ink pixel. Ink totals therefore equal row counts, and
 * the expected cuts can be worked out by hand from the row ranges.
 */
#include "platform/x11/x11_text_regions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture/recognize_text.h"

namespace tapwright::x11 {
namespace {

TEST(NormalisedBox, ComesBackAsTheSamePixelsThroughTheCoreConversion) {
  struct Case {
    std::int64_t left, top, right, bottom, width, height;
  } cases[] = {
      {66, 390, 323, 452, 1170, 2532}, {0, 0, 1170, 2532, 1170, 2532}, {0, 0, 1, 1, 1, 1},
      {1169, 2531, 1170, 2532, 1170, 2532}, {3, 7, 4, 8, 10, 10}, {499, 2307, 673, 2364, 1170, 2532},
      {1, 1, 16383, 16383, 16384, 16384},
  };
  for (const auto& c : cases) {
    Rect box = normalisedBox(c.left, c.top, c.right, c.bottom, c.width, c.height);
    EXPECT_EQ(convertBox(box, double(c.width), double(c.height)),
              (PixelBox{c.left, c.top, c.right - c.left, c.bottom - c.top}))
        << c.left << "," << c.top << " " << c.right << "," << c.bottom << " in " << c.width << "x" << c.height;
  }
  // Every box of every small image.
  std::mt19937 random(5);
  // The fixed seed repeats the same sequence on each run, so a failing box can be reproduced.
  for (int i = 0; i < 20000; ++i) {
    std::int64_t w = 1 + random() % 4000, h = 1 + random() % 4000;
    std::int64_t l = random() % w, t = random() % h;
    // The right edge lies in l + 1..w and the bottom in t + 1..h, so a box has at least one pixel
    // and stays inside the image.
    std::int64_t r = l + 1 + random() % (w - l), b = t + 1 + random() % (h - t);
    ASSERT_EQ(convertBox(normalisedBox(l, t, r, b, w, h), double(w), double(h)), (PixelBox{l, t, r - l, b - t}))
        << l << "," << t << " " << r << "," << b << " in " << w << "x" << h;
  }
}

TEST(NormalisedBox, HasABottomLeftOrigin) {
  Rect box = normalisedBox(0, 0, 100, 25, 100, 100);  // the top quarter
  // The exact value is 0.745: the top edge is 0.9975 and the height 0.2525, each a quarter pixel
  // off.
  EXPECT_NEAR(box.y, 0.75, 0.006);  // within half a pixel
  EXPECT_NEAR(box.y + box.height, 1.0, 0.006);
  EXPECT_NEAR(box.x, 0.0, 0.006);
  EXPECT_NEAR(box.width, 1.0, 0.006);
}

// A page of `background` with `ink` at the middle of each listed row.
std::vector<std::uint8_t> page(std::int64_t width, std::int64_t height, const std::vector<std::int64_t>& inkedRows,
                               std::uint8_t background = 250, std::uint8_t ink = 0) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height), background);
  // One pixel is enough to make the row's spread exceed the plain limit, and it adds exactly one
  // to the ink count.
  for (std::int64_t row : inkedRows) grey[static_cast<std::size_t>(row * width + width / 2)] = ink;
  return grey;
}

std::vector<std::int64_t> rows(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> list;
  for (std::int64_t r = from; r < to; ++r) list.push_back(r);
  return list;
}

std::vector<std::int64_t> operator+(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FindSplit, CutsWhereTheInkIsHalvedThroughAPlainRunWhenOneIsNearEnough) {
  struct Case {
    // At 45 percent, 450 of 990 ink rows lie above the gap: the imbalance is 90, and 90 * 5 = 450
    // is within 990. With 300 above it is 390, and 1950 is too much, so the cut falls at row 504,
    // where the running count reaches 495. Forty inked rows are halved at row 19, which leaves no
    // room for an overlap of 48.
    const char* name;
    std::vector<std::int64_t> inked;  // of 1000 rows
    std::optional<PageSplit> expected;
  } cases[] = {
      {"two equal blocks: the middle of the gap", rows(100, 300) + rows(600, 800), PageSplit{450, 0}},
      {"the gap nearest to half of the ink, not the tallest", rows(0, 200) + rows(500, 600) + rows(620, 920),
       PageSplit{610, 0}},
      {"45 percent above is near enough", rows(0, 450) + rows(460, 1000), PageSplit{455, 0}},
      {"without a gap near enough, overlapping parts at the half", rows(0, 300) + rows(310, 1000),
       PageSplit{504, 48}},
      {"ink on every row", rows(0, 1000), PageSplit{499, 48}},
      {"a blank page", {}, std::nullopt},
      {"too little to share", rows(0, 40), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findSplit(page(20, 1000, c.inked), 20, 1000), c.expected) << c.name;
}

TEST(FindSplit, OverlapsMoreOnTallPages) {
  // 2400 / 24 = 100 exceeds the minimum overlap of 48.
  EXPECT_EQ(findSplit(page(10, 2400, rows(0, 2400)), 10, 2400), (PageSplit{1199, 100}));
}

TEST(PageBackground, IsTheMostCommonValue) {
  EXPECT_EQ(pageBackground(page(20, 10, rows(0, 10))), 250);
  EXPECT_EQ(pageBackground(page(20, 10, rows(0, 10), 20, 230)), 20);
  // The background is decided by count alone, whatever the value: 99 pixels of 3 outweigh one of
  // 200.
  std::vector<std::uint8_t> mostlyInk(100, 3);
  mostlyInk[0] = 200;
  EXPECT_EQ(pageBackground(mostlyInk), 3);
}

TEST(FindSplit, FindsLightTextOnDarkToo) {
  auto dark = page(20, 1000, rows(100, 300) + rows(600, 800), 20, 230);
  EXPECT_EQ(findSplit(dark, 20, 1000), (PageSplit{450, 0}));
}

TEST(FindSplit, ToleratesNoiseButNotStrokes) {
  auto grey = page(10, 200, rows(0, 100) + rows(101, 200));  // row 100 plain...
  grey[100 * 10 + 2] = 240;                                  // ...but for faint noise
  EXPECT_EQ(findSplit(grey, 10, 200), (PageSplit{100, 0}));
  // A spread of 50 stops the row from being plain, yet 50 is below the ink contrast, so the total
  // stays 199 and the cut moves to the halving row with an overlap.
  grey[100 * 10 + 2] = 200;  // a light stroke
  EXPECT_EQ(findSplit(grey, 10, 200), (PageSplit{99, 48}));
  // Fewer than three rows are refused before any pixel is looked at.
  EXPECT_EQ(findSplit(grey, 10, 2), std::nullopt);
}

}  // namespace
}  // namespace tapwright::x11
