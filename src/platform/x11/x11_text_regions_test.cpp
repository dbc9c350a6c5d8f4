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
  for (int i = 0; i < 20000; ++i) {
    std::int64_t w = 1 + random() % 4000, h = 1 + random() % 4000;
    std::int64_t l = random() % w, t = random() % h;
    std::int64_t r = l + 1 + random() % (w - l), b = t + 1 + random() % (h - t);
    ASSERT_EQ(convertBox(normalisedBox(l, t, r, b, w, h), double(w), double(h)), (PixelBox{l, t, r - l, b - t}))
        << l << "," << t << " " << r << "," << b << " in " << w << "x" << h;
  }
}

TEST(NormalisedBox, HasABottomLeftOrigin) {
  Rect box = normalisedBox(0, 0, 100, 25, 100, 100);  // the top quarter
  EXPECT_NEAR(box.y, 0.75, 0.006);  // within half a pixel
  EXPECT_NEAR(box.y + box.height, 1.0, 0.006);
  EXPECT_NEAR(box.x, 0.0, 0.006);
  EXPECT_NEAR(box.width, 1.0, 0.006);
}

std::vector<std::uint8_t> page(std::int64_t width, std::int64_t height, std::vector<std::int64_t> inkedRows) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height), 250);
  for (std::int64_t row : inkedRows) grey[static_cast<std::size_t>(row * width + width / 2)] = 0;
  return grey;
}

TEST(FindSplitRow, CutsInTheMiddleOfTheTallestPlainRunOfTheMiddleThird) {
  std::vector<std::int64_t> everyRowInked(90);
  for (std::int64_t i = 0; i < 90; ++i) everyRowInked[i] = i;
  auto inkedExcept = [&](std::vector<std::int64_t> plain) {
    std::vector<std::int64_t> rows;
    for (std::int64_t r : everyRowInked) {
      if (std::find(plain.begin(), plain.end(), r) == plain.end()) rows.push_back(r);
    }
    return rows;
  };
  struct Case {
    const char* name;
    std::vector<std::int64_t> inked;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"blank page", {}, 45},  // the run is rows 30..59
      {"ink everywhere", everyRowInked, std::nullopt},
      {"one gap", inkedExcept({40}), 40},
      {"the taller of two gaps", inkedExcept({33, 34, 50, 51, 52, 53}), 52},
      {"gaps outside the middle third do not count", inkedExcept({5, 6, 7, 8, 9, 80, 81}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findSplitRow(page(20, 90, c.inked), 20, 90), c.expected) << c.name;
}

TEST(FindSplitRow, ToleratesNoiseButNotStrokes) {
  auto grey = page(10, 9, {0, 1, 2, 4, 5, 6, 7, 8});  // row 3 plain...
  grey[3 * 10 + 2] = 240;                             // ...but for faint noise
  EXPECT_EQ(findSplitRow(grey, 10, 9), 3);
  grey[3 * 10 + 2] = 200;  // a light stroke
  EXPECT_EQ(findSplitRow(grey, 10, 9), std::nullopt);
  EXPECT_EQ(findSplitRow(grey, 10, 2), std::nullopt);
}

}  // namespace
}  // namespace tapwright::x11
