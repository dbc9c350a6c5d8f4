// `screenshot` on a real X server: the stand-in's window alone, at its size.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "app/base64.h"
#include "integration/x_session.h"
#include "platform/image/png.h"
#include "process/helper_process.h"

// Last: Xlib's macros (None, Status...) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tapwright::testing {
namespace {

using nlohmann::json;
using Rgb = std::array<int, 3>;

// The stand-in at 390 x 844 draws its first app tile in this colour over
// x 32..96, y 60..124, and the third column's tile over x 292..356.
constexpr Rgb kTile = {0xdd, 0xe6, 0xf0};
constexpr Rgb kWhite = {255, 255, 255};

struct Shot {
  json reply;
  std::unique_ptr<image::Bitmap> image;
};

Shot takeScreenshot(HelperSession& helper) {
  Shot shot;
  shot.reply = json::parse(helper.request(R"({"cmd":"screenshot","id":"s"})"));
  if (shot.reply["ok"] == true) {
    auto png = decodeBase64(shot.reply["png"].get<std::string>());
    if (png) shot.image = image::decodePng(*png);
  }
  return shot;
}

Rgb pixel(const image::Bitmap& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + x * 4;
  return {p[0], p[1], p[2]};
}

// What the screen itself shows at a root-window point.
Rgb screenPixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {-1, -1, -1};
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  Rgb rgb{-1, -1, -1};
  if (image) {
    unsigned long value = XGetPixel(image, 0, 0);
    rgb = {int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)};
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}

TEST(ScreenshotOnX11, CapturesTheWindowAtItsFrameSizeAsAPng) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "120,60"});
  HelperSession helper;
  Shot shot = takeScreenshot(helper);
  ASSERT_EQ(shot.reply["ok"], true) << shot.reply.dump();
  EXPECT_EQ(shot.reply["width"], 390);
  EXPECT_EQ(shot.reply["height"], 844);
  EXPECT_EQ(shot.reply["scale"], 1.0);
  EXPECT_EQ(shot.reply["id"], "s");
  ASSERT_TRUE(shot.image) << "the png member is not a PNG file";
  EXPECT_EQ(shot.image->width(), 390);
  EXPECT_EQ(shot.image->height(), 844);
  EXPECT_EQ(pixel(*shot.image, 60, 90), kTile);
  EXPECT_EQ(pixel(*shot.image, 5, 5), kWhite);
  EXPECT_EQ(helper.finish(), 0);
}

TEST(ScreenshotOnX11, AWindowLyingOverItDoesNotShow) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "0,0"});
  auto cover =
      x.startStandIn({"--plain", "--class", "org.example.Cover", "--size", "390x300", "--position", "0,0"});
  ASSERT_EQ(screenPixel(60, 90), kWhite) << "the cover should hide the first tile on screen";
  HelperSession helper;
  // The first capture of a window and a later one, which find it prepared.
  for (int round = 0; round < 2; ++round) {
    Shot shot = takeScreenshot(helper);
    ASSERT_EQ(shot.reply["ok"], true) << shot.reply.dump();
    ASSERT_TRUE(shot.image);
    EXPECT_EQ(pixel(*shot.image, 60, 90), kTile) << "round " << round;
    EXPECT_EQ(pixel(*shot.image, 320, 90), kTile) << "round " << round;
  }
  // The capture changes nothing on screen.
  EXPECT_EQ(screenPixel(60, 90), kWhite);
  EXPECT_EQ(screenPixel(60, 450), kTile);
}

TEST(ScreenshotOnX11, AWindowPartlyOffTheScreenComesWhole) {
  XSession x(600, 1000);
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "400,300"});
  HelperSession helper;
  Shot shot = takeScreenshot(helper);
  ASSERT_EQ(shot.reply["ok"], true) << shot.reply.dump();
  EXPECT_EQ(shot.reply["width"], 390);
  EXPECT_EQ(shot.reply["height"], 844);
  ASSERT_TRUE(shot.image);
  EXPECT_EQ(pixel(*shot.image, 320, 90), kTile);  // beyond the right edge of the screen
}

TEST(ScreenshotOnX11, WithoutTheWindowTheRequestFailsAndTheNextIsServed) {
  XSession x;
  auto other = x.startStandIn({"--class", "org.example.Other"});
  HelperSession helper;
  json reply = json::parse(helper.request(R"({"cmd":"screenshot","id":1})"));
  EXPECT_EQ(
      reply,
      json::parse(
          R"({"id":1,"ok":false,"error":"The iPhone Mirroring window is not open. Open iPhone Mirroring, connect to the iPhone and keep the window visible."})"));
  auto standIn = x.startStandIn({"--size", "300x600"});
  Shot shot = takeScreenshot(helper);
  EXPECT_EQ(shot.reply["ok"], true) << shot.reply.dump();
  EXPECT_EQ(shot.reply["width"], 300);
}

}  // namespace
}  // namespace tapwright::testing
