/*
 * Checks two things: that a pixel box survives the trip through normalised coordinates and back,
 * and that synthetic pages are cut into the expected text stretches. The page tests paint lists of
 * filled rectangles into a grey buffer, hand it to the finder and compare the rectangles it
 * returns. Words are rows of bare stems, so every expected edge follows from arithmetic on the
 * drawing coordinates. The vectors are compared whole, so a wrong order fails as well as a wrong
 * edge.
 */
#include "platform/tesseract/text_regions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture/recognize_text.h"

namespace tapwright::ocr {
namespace {

TEST(NormalisedBox, ComesBackAsTheSamePixelsThroughTheCoreConversion) {
  struct Case {
    std::int64_t left, top, right, bottom, width, height;
  } cases[] = {
      {66, 390, 323, 452, 1170, 2532},
      {0, 0, 1170, 2532, 1170, 2532},
      {0, 0, 1, 1, 1, 1},
      {1169, 2531, 1170, 2532, 1170, 2532},
      {3, 7, 4, 8, 10, 10},
      {499, 2307, 673, 2364, 1170, 2532},
      {1, 1, 16383, 16383, 16384, 16384},
  };
  for (const auto& c : cases) {
    Rect box = normalisedBox(c.left, c.top, c.right, c.bottom, c.width, c.height);
    // The comparison is exact, so an edge one pixel off fails. PixelBox takes a size where the
    // case gives an edge: 66 to 323 becomes a width of 257.
    EXPECT_EQ(convertBox(box, double(c.width), double(c.height)),
              (PixelBox{c.left, c.top, c.right - c.left, c.bottom - c.top}))
        << c.left << "," << c.top << " " << c.right << "," << c.bottom << " in " << c.width << "x"
        << c.height;
  }
  // Every box of every small image.
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::int64_t w = 1 + random() % 4000, h = 1 + random() % 4000;
    std::int64_t l = random() % w, t = random() % h;
    // Since l < w, the divisor w - l is at least 1 and r falls in l + 1 to w: the box is never
    // empty and never leaves the image. The same holds for b.
    std::int64_t r = l + 1 + random() % (w - l), b = t + 1 + random() % (h - t);
    ASSERT_EQ(convertBox(normalisedBox(l, t, r, b, w, h), double(w), double(h)),
              (PixelBox{l, t, r - l, b - t}))
        << l << "," << t << " " << r << "," << b << " in " << w << "x" << h;
  }
}

TEST(NormalisedBox, HasABottomLeftOrigin) {
  // The bottom edge lies 25 rows down, so measured from below it is 1 - 25/100 = 0.75.
  Rect box = normalisedBox(0, 0, 100, 25, 100, 100);  // the top quarter
  EXPECT_NEAR(box.y, 0.75, 0.006);                    // within half a pixel
  EXPECT_NEAR(box.y + box.height, 1.0, 0.006);
  EXPECT_NEAR(box.x, 0.0, 0.006);
  EXPECT_NEAR(box.width, 1.0, 0.006);
}

// A grey page with filled rectangles drawn on it, in order.
struct Box {
  std::int64_t left, top, right, bottom;
  std::uint8_t value;
};
std::vector<std::uint8_t> draw(std::int64_t width, std::int64_t height, std::uint8_t background,
                               const std::vector<Box>& boxes) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height), background);
  // Later boxes paint over earlier ones, so a panel must come before its text. Nothing is clipped:
  // each box must lie within the page.
  for (const Box& b : boxes)
    for (std::int64_t y = b.top; y < b.bottom; ++y)
      for (std::int64_t x = b.left; x < b.right; ++x) grey[static_cast<std::size_t>(y * width + x)] = b.value;
  return grey;
}

// A "word" of n letters: stems 3 pixels wide, 4 apart, 20 high, at (x, y).
std::vector<Box> word(std::int64_t x, std::int64_t y, int n, std::uint8_t ink) {
  std::vector<Box> stems;
  // The last stem has no gap after it, so n letters span 7n - 4 pixels: five from x = 10 end at
  // 41.
  for (int i = 0; i < n; ++i) stems.push_back(Box{x + i * 7, y, x + i * 7 + 3, y + 20, ink});
  return stems;
}

std::vector<Box> operator+(std::vector<Box> a, const std::vector<Box>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gaps are judged against the 20-pixel height: 41 to 200 splits, while 27 to 40 is only 13 wide
// and stays joined.
TEST(FindTextStretches, CutsLinesAndFarApartWordsInReadingOrderWhateverTheColours) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::vector<PixelRect> expected;
  } cases[] = {
      {"a label and its value far to the right",
       word(10, 10, 5, 0) + word(200, 10, 3, 0),
       {{10, 10, 41, 30}, {200, 10, 217, 30}}},
      {"two lines", word(10, 10, 5, 0) + word(10, 50, 4, 0), {{10, 10, 41, 30}, {10, 50, 34, 70}}},
      {"white on a blue bar: the bar's edges are no text",
       std::vector<Box>{{0, 100, 300, 160, 100}} + word(20, 120, 6, 255),
       {{20, 120, 58, 140}}},
      {"a wide panel alone", std::vector<Box>{{20, 20, 280, 180, 200}}, {}},
      {"words close together stay one stretch", word(10, 10, 3, 0) + word(40, 10, 3, 0), {{10, 10, 57, 30}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findTextStretches(draw(300, 200, 250, c.boxes), 300, 200), c.expected) << c.name;
  }
}

// A row of keys: white tiles on grey, a letter (one stem) on each and a
// shadow under each tile, as thin as no text is.
std::vector<Box> keys(int n, std::int64_t pitch, std::int64_t shadowRows) {
  std::vector<Box> boxes;
  for (int i = 0; i < n; ++i) {
    const std::int64_t left = 10 + i * pitch;
    boxes.push_back(Box{left, 20, left + pitch - 4, 52, 255});
    boxes.push_back(Box{left + 2, 52, left + pitch - 6, 52 + shadowRows, 150});
    // With a pitch of 26 the first tile spans 10 to 32 and its stem starts at 10 + 11 - 1 = 20.
    // The next starts at 46, a gap of 23, wider than the stem is high.
    boxes = boxes + word(left + (pitch - 4) / 2 - 1, 30, 1, 0);
  }
  return boxes;
}

// Two blank rows separate the dots from their stems, and two separate each letter from its tile's
// shadow, so distance alone cannot decide what joins.
TEST(FindTextStretches, MarksAboveALineJoinItAndAShapesOutlineBelowDoesNot) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::uint8_t background;
    std::vector<PixelRect> expected;
  } cases[] = {
      {"the dots of i above their stems", word(10, 30, 3, 0) + std::vector<Box>{{10, 25, 13, 28, 0}, {17, 25, 20, 28, 0}},
       250, {{10, 25, 27, 50}}},
      {"keys with their shadows: a letter each", keys(4, 26, 2), 210,
       {{20, 30, 23, 50}, {46, 30, 49, 50}, {72, 30, 75, 50}, {98, 30, 101, 50}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findTextStretches(draw(300, 200, c.background, c.boxes), 300, 200), c.expected) << c.name;
  }
}

TEST(FindTextStretches, DependsOnThePageAloneAndNotOnItsContrastBelowAStroke) {
  // A smooth gradient, as behind a card: no stroke anywhere.
  std::vector<std::uint8_t> grey(300 * 200);
  // Neighbouring columns differ by 0 or 1 and never fall from left to right, so no run is darker
  // or lighter than both its sides.
  for (std::int64_t y = 0; y < 200; ++y)
    for (std::int64_t x = 0; x < 300; ++x)
      grey[static_cast<std::size_t>(y * 300 + x)] = static_cast<std::uint8_t>(x * 255 / 299);
  EXPECT_TRUE(findTextStretches(grey, 300, 200).empty());
}

}  // namespace
}  // namespace tapwright::ocr
