#include "platform/image/png.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <libdeflate.h>

#include <random>

namespace tapwright::image {
namespace {

Bitmap randomBitmap(std::int64_t width, std::int64_t height, ChannelOrder order, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random() % 7 == 0 ? random() : 200);
  return Bitmap(width, height, order, std::move(pixels));
}

// What a decoder should give back: R,G,B,A, opaque where the bitmap has no alpha.
std::vector<std::uint8_t> expectedRgba(const Bitmap& bitmap) {
  std::vector<std::uint8_t> out(bitmap.pixels());
  if (bitmap.order() == ChannelOrder::Bgrx) {
    for (std::size_t i = 0; i < out.size(); i += 4) {
      std::swap(out[i], out[i + 2]);
      out[i + 3] = 255;
    }
  }
  return out;
}

TEST(Png, EveryFilterAndLevelRoundTrips) {
  const PngFilter filters[] = {PngFilter::NoFilter, PngFilter::Sub,   PngFilter::Up,
                               PngFilter::Average,  PngFilter::Paeth, PngFilter::Adaptive};
  const std::pair<std::int64_t, std::int64_t> sizes[] = {{1, 1}, {3, 2}, {37, 5}, {130, 41}};
  unsigned seed = 1;
  for (ChannelOrder order : {ChannelOrder::Bgrx, ChannelOrder::Rgba}) {
    for (auto [width, height] : sizes) {
      for (PngFilter filter : filters) {
        for (int level : {0, 1, 6, 12}) {
          Bitmap bitmap = randomBitmap(width, height, order, ++seed);
          auto png = encodePng(bitmap, PngSettings{level, filter});
          ASSERT_TRUE(png);
          auto decoded = decodePng(*png);
          ASSERT_TRUE(decoded) << width << "x" << height << " filter " << int(filter) << " level " << level;
          EXPECT_EQ(decoded->width(), width);
          EXPECT_EQ(decoded->height(), height);
          EXPECT_EQ(decoded->pixels(), expectedRgba(bitmap))
              << width << "x" << height << " filter " << int(filter) << " level " << level;
        }
      }
    }
  }
}

TEST(Png, RowsRepeatingTheOneAboveRoundTrip) {
  // Runs of equal rows, as on a screen, and rows equal but for the padding byte.
  for (ChannelOrder order : {ChannelOrder::Bgrx, ChannelOrder::Rgba}) {
    Bitmap pattern = randomBitmap(23, 4, order, 9);
    std::vector<std::uint8_t> pixels;
    for (int y : {0, 0, 0, 1, 1, 2, 3, 3, 0}) {
      auto row = pattern.pixels();
      pixels.insert(pixels.end(), row.begin() + y * 23 * 4, row.begin() + (y + 1) * 23 * 4);
    }
    if (order == ChannelOrder::Bgrx) pixels[2 * 23 * 4 + 3] ^= 0x5a;  // row 2: padding only
    Bitmap screen(23, 9, order, pixels);
    for (PngFilter filter : {PngFilter::Up, PngFilter::Paeth, PngFilter::Adaptive}) {
      auto decoded = decodePng(*encodePng(screen, PngSettings{2, filter}));
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->pixels(), expectedRgba(screen)) << int(filter);
    }
  }
}

TEST(Png, AnotherDecoderReadsTheFile) {
  // Leptonica reads through libpng, which checks every CRC and the zlib stream.
  Bitmap bitmap = randomBitmap(61, 17, ChannelOrder::Bgrx, 7);
  auto png = encodePng(bitmap);
  ASSERT_TRUE(png);
  setMsgSeverity(L_SEVERITY_NONE);
  Pix* pix = pixReadMem(png->data(), png->size());
  ASSERT_NE(pix, nullptr);
  EXPECT_EQ(pixGetWidth(pix), 61);
  EXPECT_EQ(pixGetHeight(pix), 17);
  for (int y = 0; y < 17; y += 4) {
    for (int x = 0; x < 61; x += 5) {
      l_int32 r = 0, g = 0, b = 0;
      pixGetRGBPixel(pix, x, y, &r, &g, &b);
      const std::uint8_t* p = bitmap.row(y) + x * 4;
      EXPECT_EQ(r, p[2]);
      EXPECT_EQ(g, p[1]);
      EXPECT_EQ(b, p[0]);
    }
  }
  pixDestroy(&pix);
}

TEST(Png, DecodesGreyscaleAndPaletteFilesAsRgba) {
  setMsgSeverity(L_SEVERITY_NONE);
  Pix* grey = pixCreate(5, 3, 8);
  pixSetPixel(grey, 2, 1, 200);
  Pix* palette = pixCreate(5, 3, 2);
  PixColormap* colors = pixcmapCreate(2);
  pixcmapAddColor(colors, 255, 255, 255);
  pixcmapAddColor(colors, 10, 20, 30);
  pixSetColormap(palette, colors);
  pixSetPixel(palette, 4, 2, 1);
  for (auto [pix, x, y, expected] :
       {std::tuple{grey, 2, 1, std::array<std::uint8_t, 4>{200, 200, 200, 255}},
        std::tuple{palette, 4, 2, std::array<std::uint8_t, 4>{10, 20, 30, 255}}}) {
    l_uint8* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(pixWriteMem(&data, &size, pix, IFF_PNG), 0);
    auto decoded = decodePng(std::span<const std::uint8_t>(data, size));
    lept_free(data);
    ASSERT_TRUE(decoded);
    const std::uint8_t* p = decoded->row(y) + x * 4;
    EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), expected);
  }
  pixDestroy(&grey);
  pixDestroy(&palette);
}

TEST(Png, RefusesWhatIsNotAWholeValidFile) {
  auto png = *encodePng(randomBitmap(40, 30, ChannelOrder::Bgrx, 3));
  Bytes badCrc = png;
  badCrc[29] ^= 0xff;  // inside the IHDR chunk's CRC
  Bytes badData = png;
  badData[png.size() / 2] ^= 0x55;
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"the signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"cut after the header", Bytes(png.begin(), png.begin() + 33)},
      {"cut in the image data",
       Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
      {"a damaged CRC", badCrc},
      {"damaged image data", badData},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"a JPEG header", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0}},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(decodePng(bytes), nullptr) << name;
}

TEST(Png, RefusesAnImageTooLargeToDecodeWithoutTryingTo) {
  // A valid header claiming 60000 x 60000 pixels, and nothing after it.
  auto png = *encodePng(randomBitmap(1, 1, ChannelOrder::Bgrx, 4));
  Bytes header(png.begin(), png.begin() + 33);
  for (int at : {16, 20}) {
    header[at] = 0;
    header[at + 1] = 0;
    header[at + 2] = 0xea;
    header[at + 3] = 0x60;
  }
  // A matching CRC, so only the size is at fault.
  std::uint32_t crc = libdeflate_crc32(0, header.data() + 12, 17);
  for (int i = 0; i < 4; ++i) header[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_EQ(decodePng(header), nullptr);
}

TEST(Png, AnEmptyBitmapHasNoFile) {
  EXPECT_FALSE(encodePng(Bitmap(0, 0, ChannelOrder::Rgba, {})));
  EXPECT_FALSE(encodePng(Bitmap(0, 5, ChannelOrder::Bgrx, {})));
}

}  // namespace
}  // namespace tapwright::image
