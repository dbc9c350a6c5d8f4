// The screenshot and ocr commands from request line to written reply: the
// result members, their order and their JSON text.
#include <gtest/gtest.h>

#include "app/base64.h"
#include "fake/fake_platform.h"
#include "fake/handle_runner.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

struct CaptureCommandTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};
  testing::HandleRunner runner;

  std::string reply(const std::string& line) {
    std::string written;
    writeJson(written, runner.run(context, line));
    return written;
  }

  static TextObservation observation(std::string text, float confidence, Rect box = {0.25, 0.5, 0.125, 0.25}) {
    return TextObservation{RecognizedText{std::move(text), confidence}, box};
  }
};

TEST_F(CaptureCommandTest, ScreenshotRepliesWithUnbrokenBase64AndTheImageFigures) {
  platform.runningApps[state.mirroringBundleId] = {RunningApp{42}};
  platform.windows = std::vector<WindowEntry>{windowEntry(42, 0, {0, 0, 402.5, 600}, 77)};
  platform.shareable = {ShareableWindow{5}, ShareableWindow{77}, ShareableWindow{78}};
  platform.screenList = {Screen{{0, 0, 10000, 10000}, 1.5}};
  // Enough bytes for several 76-column lines, and bytes whose base64 holds "/".
  Bytes png(300);
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<std::uint8_t>(0xff - i % 7);
  platform.pngBytes = png;

  std::string written = reply(R"({"cmd":"screenshot","id":3})");

  std::string base64 = encodeBase64(png);
  ASSERT_NE(base64.find('/'), std::string::npos);
  std::string escaped;
  for (char ch : base64) escaped += ch == '/' ? std::string("\\/") : std::string(1, ch);
  EXPECT_EQ(written, R"({"png":")" + escaped + R"(","width":603,"height":900,"scale":1.498136645962733})");
  EXPECT_EQ(decodeBase64(base64), png);
}

TEST_F(CaptureCommandTest, OcrRepliesWithTheElementsInOrder) {
  platform.decodable[Bytes{'i', 'm', 'g'}] = {585, 633};
  // "aW1n" is the base64 of the scripted image's bytes.
  EXPECT_EQ(reply(R"({"cmd":"ocr","png":"aW1n"})"), R"({"elements":[]})");
  platform.observations = {observation("Mail", 0.5f), observation("Maps", 0.75f, {0, 0, 0.5, 0.5})};
  EXPECT_EQ(reply(R"({"cmd":"ocr","png":"aW1n"})"),
            R"({"elements":[{"label":"Mail","x":146,"y":158,"width":73,"height":158,"confidence":0.5},)"
            R"({"label":"Maps","x":0,"y":316,"width":292,"height":316,"confidence":0.75}]})");
}

}  // namespace
}  // namespace tapwright
