#include "platform/tesseract/icon_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tapwright::ocr {
namespace {

constexpr std::int64_t kWidth = 120, kHeight = 60;
constexpr std::uint8_t kPage = 28;

struct Page {
  std::vector<std::uint8_t> grey = std::vector<std::uint8_t>(kWidth * kHeight, kPage);
  void set(std::int64_t x, std::int64_t y, int value) {
    grey[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(value);
  }
  // A tile from (left, top), w x h, with corners rounded by `radius`; its
  // grey rises by `slope` a pixel along the diagonal (an icon's gradient).
  void tile(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, double radius, int value,
            int slope = 0) {
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        const double cx = std::clamp<double>(x + 0.5, radius, w - radius);
        const double cy = std::clamp<double>(y + 0.5, radius, h - radius);
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > radius) continue;
        set(left + x, top + y, value + slope * static_cast<int>((x + y) / 2));
      }
  }
  // A disc of `value` filling the box, its edge blended into the page over a
  // pixel and a half as a renderer's antialiasing does.
  void softDisc(std::int64_t left, std::int64_t top, std::int64_t side, int value) {
    const double c = static_cast<double>(side) / 2;
    for (std::int64_t y = -2; y < side + 2; ++y)
      for (std::int64_t x = -2; x < side + 2; ++x) {
        const double cover = std::clamp((c + 0.75 - std::hypot(x + 0.5 - c, y + 0.5 - c)) / 1.5, 0.0, 1.0);
        set(left + x, top + y, static_cast<int>(std::lround(kPage + (value - kPage) * cover)));
      }
  }
  // A white ring centred in the box, as an icon's symbol or a letter O.
  void ring(std::int64_t left, std::int64_t top, std::int64_t side) {
    const double c = static_cast<double>(side) / 2, outer = c, inner = c - 2;
    for (std::int64_t y = 0; y < side; ++y)
      for (std::int64_t x = 0; x < side; ++x) {
        const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
        if (d <= outer && d >= inner) set(left + x, top + y, 255);
      }
  }
};

TEST(StandsOnAnIcon, TableOfWhatIsUnderALoneLetter) {
  const PixelRect word{40, 15, 52, 44};  // the ring's columns, the stretch's rows
  struct Case {
    const char* what;
    Page page;
    bool icon;
  };
  std::vector<Case> cases;
  {
    Page p;
    p.tile(32, 15, 29, 29, 7, 150);
    p.ring(40, 23, 12);
    cases.push_back({"a ring on an app icon", p, true});
  }
  {
    Page p;
    p.tile(32, 15, 29, 29, 7, 90, 3);
    p.ring(40, 23, 12);
    cases.push_back({"a ring on an icon with a gradient", p, true});
  }
  {
    Page p;
    p.tile(32, 15, 29, 29, 14.5, 150);
    p.ring(40, 23, 12);
    cases.push_back({"an initial on an avatar's disc", p, false});
  }
  {
    Page p;
    p.softDisc(32, 15, 29, 150);
    p.ring(40, 23, 12);
    cases.push_back({"an initial on an antialiased disc", p, false});
  }
  {
    // Its far corner only 24 grey levels above the page (a green-to-blue
    // icon on a dark banner).
    Page p;
    p.tile(32, 15, 29, 29, 7, 104, -2);
    p.ring(40, 23, 12);
    cases.push_back({"a ring on an icon that darkens towards the page", p, true});
  }
  {
    Page p;
    p.ring(40, 23, 12);
    cases.push_back({"a letter on the page", p, false});
  }
  {
    Page p;
    p.tile(32, 15, 70, 29, 7, 150);
    p.ring(40, 23, 12);
    cases.push_back({"a letter on a wide button", p, false});
  }
  for (const Case& c : cases) EXPECT_EQ(standsOnAnIcon(c.page.grey, kWidth, kHeight, word), c.icon) << c.what;
}

TEST(StandsOnAnIcon, AWordAtTheEdgeOfThePageIsNoneAndNothingIsReadOutside) {
  Page p;
  EXPECT_FALSE(standsOnAnIcon(p.grey, kWidth, kHeight, PixelRect{0, 0, 10, kHeight}));
  EXPECT_FALSE(standsOnAnIcon(p.grey, kWidth, kHeight, PixelRect{kWidth - 10, 0, kWidth, kHeight}));
  EXPECT_FALSE(standsOnAnIcon(p.grey, kWidth, kHeight, PixelRect{50, 0, 60, 1}));
}

}  // namespace
}  // namespace tapwright::ocr
