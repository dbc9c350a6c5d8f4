/*
 * Checks the resampler, the grey conversion and the bitmap's row access on images of a few pixels,
 * whose results can be worked out by hand. Grey pictures are built from one value a pixel and read
 * back through the first channel, which keeps the tables short. Distinct channel values and a
 * buffer with padded rows then cover what those pictures cannot show.
 */
#include "platform/image/bitmap.h"

#include <gtest/gtest.h>

namespace tapwright::image {
namespace {

// A bitmap of single-channel values: each pixel is (v, v, v, 255).
Bitmap grey(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> values,
            ChannelOrder order = ChannelOrder::Rgba) {
  std::vector<std::uint8_t> pixels;
  for (std::uint8_t v : values) pixels.insert(pixels.end(), {v, v, v, 255});
  return Bitmap(width, height, order, std::move(pixels));
}

std::vector<std::uint8_t> firstChannel(const Bitmap& bitmap) {
  std::vector<std::uint8_t> values;
  // The copy has its rows packed, so a step of four bytes lands on the first channel of each pixel
  // whatever the stride.
  auto pixels = bitmap.pixels();
  for (std::size_t i = 0; i < pixels.size(); i += 4) values.push_back(pixels[i]);
  return values;
}

TEST(Resample, AveragesTheAreaEachOutputPixelCovers) {
  struct Case {
    const char* name;
    Bitmap source;
    std::int64_t width, height;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {"halving pairs", grey(4, 1, {0, 100, 200, 250}), 2, 1, {50, 225}},
      {"two thirds and one third", grey(3, 1, {0, 90, 210}), 2, 1, {30, 170}},
      {"both directions", grey(2, 2, {0, 100, 200, 60}), 1, 1, {90}},
      {"enlarging repeats and blends", grey(2, 1, {0, 200}), 4, 1, {0, 0, 200, 200}},
      {"enlarging by a non-integer factor", grey(2, 1, {0, 240}), 3, 1, {0, 120, 240}},
      {"one pixel to many", grey(1, 1, {77}), 3, 2, {77, 77, 77, 77, 77, 77}},
      {"same size is a copy", grey(2, 2, {1, 2, 3, 4}), 2, 2, {1, 2, 3, 4}},
      {"rows apart from each other", grey(1, 4, {0, 100, 200, 250}), 1, 2, {50, 225}},
      {"cells covering two and a half pixels", grey(5, 1, {0, 50, 100, 150, 200}), 2, 1, {40, 160}},
      {"a flat area stays flat", grey(7, 3, std::vector<std::uint8_t>(21, 201)), 3, 2, std::vector<std::uint8_t>(6, 201)},
  };
  // Three pixels into two makes each output cover one and a half: (0 + 90 / 2) / 1.5 = 30 and (90
  // / 2 + 210) / 1.5 = 170.
  for (const auto& c : cases) {
    auto result = resample(c.source, c.width, c.height);
    EXPECT_EQ(result->width(), c.width) << c.name;
    EXPECT_EQ(result->height(), c.height) << c.name;
    EXPECT_EQ(firstChannel(*result), c.expected) << c.name;
  }
}

TEST(Resample, KeepsChannelsApartAndTheirOrder) {
  // Each byte position has its own mean, such as (10 + 50) / 2 = 30, so mixed or swapped channels
  // would show.
  Bitmap source(2, 1, ChannelOrder::Bgrx, {10, 20, 30, 0, 50, 60, 70, 0});
  auto result = resample(source, 1, 1);
  EXPECT_EQ(result->order(), ChannelOrder::Bgrx);
  EXPECT_EQ(result->pixels(), (std::vector<std::uint8_t>{30, 40, 50, 0}));
}

TEST(ToGrey, WeighsChannelsByLuminanceAndPutsAlphaOverWhite) {
  struct Case {
    const char* name;
    ChannelOrder order;
    std::vector<std::uint8_t> pixel;
    std::uint8_t expected;
  } cases[] = {
      {"white", ChannelOrder::Rgba, {255, 255, 255, 255}, 255},
      {"black", ChannelOrder::Rgba, {0, 0, 0, 255}, 0},
      {"red", ChannelOrder::Rgba, {255, 0, 0, 255}, 76},
      {"green", ChannelOrder::Rgba, {0, 255, 0, 255}, 150},
      {"blue", ChannelOrder::Rgba, {0, 0, 255, 255}, 29},
      {"red from the server", ChannelOrder::Bgrx, {0, 0, 255, 0}, 76},
      {"blue from the server, padding ignored", ChannelOrder::Bgrx, {255, 0, 0, 17}, 29},
      {"transparent black", ChannelOrder::Rgba, {0, 0, 0, 0}, 255},
      {"half-transparent black", ChannelOrder::Rgba, {0, 0, 0, 128}, 127},
  };
  // Half-transparent black gives (0 * 128 + 255 * 127 + 127) / 255 = 127 in whole numbers. Padding
  // of 17 read as alpha would turn the blue pixel nearly white instead of 29.
  for (const auto& c : cases) {
    EXPECT_EQ(toGrey(Bitmap(1, 1, c.order, c.pixel)), std::vector<std::uint8_t>{c.expected}) << c.name;
  }
}

TEST(Bitmap, ReadsRowsThroughTheStrideOfAnAdoptedBuffer) {
  // Two pixels a row, then four bytes of padding, as an X server may send them.
  auto* data = static_cast<std::uint8_t*>(std::malloc(24));
  // Each byte holds its own offset, so the expected values below name the bytes read; 8 to 11 are
  // padding and must be skipped.
  for (int i = 0; i < 24; ++i) data[i] = static_cast<std::uint8_t>(i);
  // The bitmap now owns the buffer, so the test must not free it.
  Bitmap bitmap(2, 2, ChannelOrder::Bgrx, 12, data);
  EXPECT_EQ(bitmap.pixels(),
            (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19}));
  // Index 2 is the first pixel of the second row, whose blue, green and red are 12, 13 and 14.
  EXPECT_EQ(toGrey(bitmap)[2], (19595u * 14 + 38470u * 13 + 7471u * 12 + 32768u) >> 16);
  // The first channel is the mean of 0, 4, 12 and 16, which is 8.
  EXPECT_EQ(resample(bitmap, 1, 1)->pixels(), (std::vector<std::uint8_t>{8, 9, 10, 11}));
}

}  // namespace
}  // namespace tapwright::image
