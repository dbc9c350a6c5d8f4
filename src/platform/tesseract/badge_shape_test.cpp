#include "platform/tesseract/badge_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tapwright::ocr {
namespace {

constexpr std::int64_t kWidth = 400, kHeight = 120;

struct Page {
  std::vector<std::uint8_t> grey = std::vector<std::uint8_t>(kWidth * kHeight, 255);
  void fill(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::uint8_t v) {
    for (std::int64_t y = t; y < b; ++y)
      for (std::int64_t x = l; x < r; ++x) grey[static_cast<std::size_t>(y * kWidth + x)] = v;
  }
  // A pill (a disc when as wide as high) of red's grey, a white digit in it.
  void badge(std::int64_t l, std::int64_t t, std::int64_t w, std::int64_t h) {
    const double radius = static_cast<double>(h) / 2;
    for (std::int64_t y = t; y < t + h; ++y)
      for (std::int64_t x = l; x < l + w; ++x) {
        const double cy = static_cast<double>(y - t) + 0.5 - radius;
        const double nearest = std::clamp(static_cast<double>(x - l) + 0.5, radius, static_cast<double>(w) - radius);
        const double cx = static_cast<double>(x - l) + 0.5 - nearest;
        if (cx * cx + cy * cy <= radius * radius) grey[static_cast<std::size_t>(y * kWidth + x)] = 116;
      }
    fill(l + w / 2 - 1, t + h / 4, l + w / 2 + 2, t + h * 3 / 4, 255);
  }
};

TEST(BadgeShape, ADiscOrAPillIsFoundWithAChevronBesideIt) {
  Page page;
  page.badge(100, 20, 20, 20);
  page.fill(130, 25, 133, 35, 150);  // a chevron's stroke
  const auto disc = badgeIn(page.grey, kWidth, kHeight, PixelRect{100, 20, 134, 40});
  ASSERT_TRUE(disc);
  EXPECT_LE(disc->left, 101);
  EXPECT_GE(disc->right, 119);
  EXPECT_LE(disc->right, 122);

  page.badge(200, 60, 34, 20);  // two digits
  const auto pill = badgeIn(page.grey, kWidth, kHeight, PixelRect{200, 60, 234, 80});
  ASSERT_TRUE(pill);
  EXPECT_GE(pill->right, 232);
}

TEST(BadgeShape, WhatIsNotABadge) {
  Page page;
  page.fill(100, 20, 103, 40, 30);  // letter strokes
  page.fill(110, 20, 113, 40, 30);
  EXPECT_FALSE(badgeIn(page.grey, kWidth, kHeight, PixelRect{100, 20, 114, 40}));
  page.fill(200, 20, 220, 40, 116);  // a square: its corners are not the page
  EXPECT_FALSE(badgeIn(page.grey, kWidth, kHeight, PixelRect{200, 20, 220, 40}));
  Page wide;
  wide.badge(10, 20, 20, 20);
  wide.fill(40, 25, 120, 35, 30);  // a label beside it: the stretch holds more
  EXPECT_FALSE(badgeIn(wide.grey, kWidth, kHeight, PixelRect{10, 20, 120, 40}));
  Page large;
  large.badge(10, 10, 60, 60);  // larger than a badge on a page this wide
  EXPECT_FALSE(badgeIn(large.grey, kWidth, kHeight, PixelRect{10, 10, 70, 70}));
}

}  // namespace
}  // namespace tapwright::ocr
