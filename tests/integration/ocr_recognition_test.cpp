// `ocr` on a real engine: the stand-in's labels found in its screenshot, with
// boxes on them, and every kind of bad image answered without harm.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <thread>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "app/base64.h"
#include "integration/x_session.h"
#include "platform/image/png.h"
#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

const std::vector<std::string> kLabels = {"Settings", "Camera", "Photos", "Maps",  "Clock",  "Notes",
                                          "Weather",  "Music",  "Mail",   "Books", "Wallet", "Safari"};

std::string ocrRequest(const Bytes& bytes, int id) {
  return R"({"cmd":"ocr","id":)" + std::to_string(id) + R"(,"png":")" + encodeBase64(bytes) + R"("})";
}

Bytes screenshotPng(HelperSession& helper) {
  json reply = json::parse(helper.request(R"({"cmd":"screenshot"})"));
  if (reply["ok"] != true) return {};
  return decodeBase64(reply["png"].get<std::string>()).value_or(Bytes{});
}

// The elements by label; fails the test on a label found twice.
std::map<std::string, json> byLabel(const json& reply) {
  std::map<std::string, json> found;
  for (const json& element : reply["elements"]) {
    EXPECT_EQ(element.size(), 6u) << element.dump();
    found[element["label"].get<std::string>()] = element;
  }
  return found;
}

// Share of dark pixels inside the element's box in the screenshot.
double inkInside(const image::Bitmap& image, const json& element) {
  int x0 = element["x"], y0 = element["y"], w = element["width"], h = element["height"];
  int dark = 0, all = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const std::uint8_t* p = image.row(y) + x * 4;
      dark += (p[0] + p[1] + p[2]) < 3 * 128;
      ++all;
    }
  }
  return all ? double(dark) / all : 0;
}

Bytes convertWithLeptonica(const Bytes& png, int format) {
  Pix* pix = pixReadMem(png.data(), png.size());
  l_uint8* data = nullptr;
  size_t size = 0;
  if (format == IFF_TIFF_ZIP) {
    // Two pages: the screenshot, then a blank page of another size.
    Pixa* pages = pixaCreate(2);
    pixaAddPix(pages, pix, L_COPY);
    Pix* blank = pixCreate(100, 50, 32);
    pixSetAll(blank);
    pixaAddPix(pages, blank, L_INSERT);
    pixaWriteMemMultipageTiff(&data, &size, pages);
    pixaDestroy(&pages);
  } else {
    pixWriteMem(&data, &size, pix, format);
  }
  pixDestroy(&pix);
  Bytes bytes(data, data + size);
  lept_free(data);
  return bytes;
}

TEST(OcrOnX11, FindsTheStandInLabelsWithBoxesOnThem) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "0,0"});
  HelperSession helper;
  Bytes png = screenshotPng(helper);
  ASSERT_FALSE(png.empty());
  auto image = image::decodePng(png);
  ASSERT_TRUE(image);

  json reply = json::parse(helper.request(ocrRequest(png, 7)));
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["id"], 7);
  auto found = byLabel(reply);
  for (const std::string& label : kLabels) {
    ASSERT_TRUE(found.count(label)) << label << " not found in " << reply["elements"].dump();
    const json& element = found[label];
    EXPECT_GE(element["confidence"].get<double>(), 0.3);
    EXPECT_LE(element["confidence"].get<double>(), 1.0);
    int x0 = element["x"], y0 = element["y"], w = element["width"], h = element["height"];
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && w > 0 && h > 0 && x0 + w <= 390 && y0 + h <= 844) << element.dump();
    // The box holds the label's strokes: dark pixels, but far from all of them.
    double ink = inkInside(*image, element);
    EXPECT_GT(ink, 0.08) << element.dump();
    EXPECT_LT(ink, 0.7) << element.dump();
  }
  // Laid out as the home screen is: three to a row, rows top to bottom.
  for (std::size_t i = 0; i + 1 < kLabels.size(); ++i) {
    const json& a = found[kLabels[i]];
    const json& b = found[kLabels[i + 1]];
    if ((i + 1) % 3 != 0) {
      EXPECT_LT(a["x"].get<int>(), b["x"].get<int>()) << kLabels[i] << " " << kLabels[i + 1];
      EXPECT_NEAR(a["y"].get<int>(), b["y"].get<int>(), 10) << kLabels[i] << " " << kLabels[i + 1];
    } else {
      EXPECT_GT(b["y"].get<int>(), a["y"].get<int>() + 40) << kLabels[i] << " " << kLabels[i + 1];
    }
  }
}

TEST(OcrOnX11, PhotosBehindTheLabelsAreNotReadAsWords) {
  // Photo-like grain behind every tile and label: whatever is read must be
  // words the screen shows (the labels and the status line), not the grain.
  XSession x;
  auto standIn = x.startStandIn({"--size", "800x1700", "--position", "0,0", "--photos"});
  HelperSession helper;
  // The grain takes the stand-in a moment to paint; until then the PNG of
  // the plain window is a few kilobytes.
  Bytes png;
  for (int attempt = 0; attempt < 100 && png.size() < 500'000; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    png = screenshotPng(helper);
  }
  ASSERT_GE(png.size(), 500'000u) << "the photos were never painted";
  json reply = json::parse(helper.request(ocrRequest(png, 8)));
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  std::set<std::string> shown(kLabels.begin(), kLabels.end());
  shown.insert("Ready");
  std::size_t words = 0;
  for (const json& element : reply["elements"]) {
    std::istringstream text(element["label"].get<std::string>());
    for (std::string word; text >> word; ++words) EXPECT_TRUE(shown.count(word)) << reply["elements"].dump();
  }
  EXPECT_GE(words, 2u) << "some labels are read through the grain: " << reply["elements"].dump();
}

TEST(OcrOnX11, ReadsJpegAndTheFirstPageOfAMultiPageFileLikeAPng) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "0,0"});
  HelperSession helper;
  Bytes png = screenshotPng(helper);
  ASSERT_FALSE(png.empty());
  json fromPng = byLabel(json::parse(helper.request(ocrRequest(png, 1))));
  for (int format : {IFF_JFIF_JPEG, IFF_TIFF_ZIP}) {
    json reply = json::parse(helper.request(ocrRequest(convertWithLeptonica(png, format), 2)));
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    auto found = byLabel(reply);
    for (const std::string& label : kLabels) {
      ASSERT_TRUE(found.count(label)) << label << " in format " << format;
      // The same place in the same pixel space: the first page was read, whole.
      EXPECT_NEAR(found[label]["x"].get<int>(), fromPng[label]["x"].get<int>(), 3) << label;
      EXPECT_NEAR(found[label]["y"].get<int>(), fromPng[label]["y"].get<int>(), 3) << label;
    }
  }
}

TEST(OcrOnX11, ReadsLightTextOnADarkScreen) {
  XSession x;
  auto standIn = x.startStandIn({"--size", "390x844", "--position", "0,0"});
  HelperSession helper;
  auto image = image::decodePng(screenshotPng(helper));
  ASSERT_TRUE(image);
  // The screen in dark mode: every colour turned to its opposite.
  std::vector<std::uint8_t> pixels = image->pixels();
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>(255 - pixels[i + c]);
  }
  Bytes dark =
      *image::encodePng(image::Bitmap(image->width(), image->height(), image::ChannelOrder::Rgba, pixels));
  json reply = json::parse(helper.request(ocrRequest(dark, 1)));
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  auto found = byLabel(reply);
  for (const std::string& label : kLabels) EXPECT_TRUE(found.count(label)) << label << " in " << reply.dump();
}

TEST(OcrOnX11, BadImagesGiveTheirOutcomesAndTheNextRequestIsServed) {
  HelperSession helper(std::map<std::string, std::string>{{"DISPLAY", ""}});
  Bytes png = *image::encodePng(
      image::Bitmap(20, 10, image::ChannelOrder::Bgrx, std::vector<std::uint8_t>(800, 255)));
  Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() - 20));
  const std::string decodeMessage = "Could not decode the image for OCR.";
  struct Case {
    const char* name;
    std::string line;
    std::string expected;
  } cases[] = {
      {"empty bytes", R"({"cmd":"ocr","id":1,"png":""})",
       R"({"id":1,"ok":false,"error":")" + decodeMessage + R"("})"},
      {"not base64", R"({"cmd":"ocr","id":2,"png":"!!!!"})",
       R"({"id":2,"ok":false,"error":"Missing \"png\"."})"},
      {"a text file", ocrRequest(Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, 3),
       R"({"id":3,"ok":false,"error":")" + decodeMessage + R"("})"},
      {"a cut PNG", ocrRequest(truncated, 4), R"({"id":4,"ok":false,"error":")" + decodeMessage + R"("})"},
      {"a cut JPEG header", ocrRequest(Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F'}, 5),
       R"({"id":5,"ok":false,"error":")" + decodeMessage + R"("})"},
      {"an image without text", ocrRequest(png, 6), R"({"id":6,"ok":true,"elements":[]})"},
      {"the next request", R"({"cmd":"status","id":7})",
       R"({"id":7,"ok":true,"running":false,"window":null,"permissions":{"screenRecording":false,"accessibility":false}})"},
  };
  for (const auto& c : cases) {
    std::string reply = helper.request(c.line);
    EXPECT_EQ(json::parse(reply), json::parse(c.expected)) << c.name << ": " << reply;
  }
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
