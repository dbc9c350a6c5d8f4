/*
 * Encodes synthetic pictures and decodes them again with libjpeg to check size and colour. JPEG is
 * lossy, so colours are held to loose bounds at points well inside flat areas. Pseudo-random noise
 * then shows the effect of quality on file size, and the same buffer serves for input that must be
 * refused.
 */
#include "platform/image/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

namespace tapwright::image {
namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Decoded decode(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  // The standard error manager ends the process on a fatal error, so a broken file stops the whole
  // test run.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Reading the header sets a default output colour space, so this choice must come after it and
  // before decompression starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Decoded decoded{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
  while (info.output_scanline < info.output_height) {
    // Each read advances output_scanline, which both places the next row and ends the loop.
    JSAMPROW row = &decoded.rgb[static_cast<std::size_t>(info.output_scanline) * decoded.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return decoded;
}

// Left half red, right half blue, with rows padded past the pixels.
std::vector<std::uint8_t> halves(int width, int height, std::size_t stride, bool blueFirst) {
  // Bytes past the pixels keep 0x77, so an encoder that ignored the stride would shift the
  // picture.
  std::vector<std::uint8_t> pixels(stride * height, 0x77);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[y * stride + x * 4];
      const bool red = x < width / 2;
      const std::uint8_t r = red ? 230 : 10, b = red ? 10 : 230;
      p[0] = blueFirst ? b : r;
      p[1] = 20;
      p[2] = blueFirst ? r : b;
      p[3] = 0;
    }
  }
  return pixels;
}

TEST(JpegEncoder, KeepsSizeAndColoursInEitherChannelOrder) {
  for (bool blueFirst : {true, false}) {
    const int width = 64, height = 48;
    const std::size_t stride = width * 4 + 16;
    std::vector<std::uint8_t> pixels = halves(width, height, stride, blueFirst);
    auto jpeg = encodeJpeg({pixels.data(), stride, width, height, blueFirst}, 90);
    ASSERT_TRUE(jpeg);
    Decoded decoded = decode(*jpeg);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    // Columns 10 and 54 lie far from the edge at 32, where the colours could blur. Reading the
    // channels in the wrong order would swap the two halves' colours.
    EXPECT_GT(decoded.at(10, 20)[0], 200) << blueFirst;
    EXPECT_LT(decoded.at(10, 20)[2], 50) << blueFirst;
    EXPECT_GT(decoded.at(54, 20)[2], 200) << blueFirst;
    EXPECT_LT(decoded.at(54, 20)[0], 50) << blueFirst;
  }
}

TEST(JpegEncoder, LowerQualityIsSmallerAndNothingIsMadeOfNothing) {
  const int width = 200, height = 100;
  std::vector<std::uint8_t> noise(width * height * 4);
  std::uint32_t seed = 1;
  // A fixed seed repeats the same noise on every run; the top byte is taken because the low bits
  // of such a generator repeat soon.
  for (auto& byte : noise) byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  auto best = encodeJpeg({noise.data(), width * 4u, width, height, true}, 95);
  auto poor = encodeJpeg({noise.data(), width * 4u, width, height, true}, 30);
  ASSERT_TRUE(best && poor);
  EXPECT_GT(best->size(), poor->size() * 2);
  EXPECT_FALSE(encodeJpeg({noise.data(), 0, 0, height, true}, 90));
  EXPECT_FALSE(encodeJpeg({nullptr, width * 4u, width, height, true}, 90));
  // The buffer holds far less than a row of 70000 pixels, so the refusal must come before any
  // pixel is read.
  EXPECT_FALSE(encodeJpeg({noise.data(), width * 4u, 70000, 1, true}, 90));
}

}  // namespace
}  // namespace tapwright::image
