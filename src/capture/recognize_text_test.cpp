#include "capture/recognize_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/helper_error.h"
#include "fake/fake_platform.h"

namespace tapwright {
namespace {

using testing::FakePlatform;

TEST(ConvertBox, TruncatesEachValueOnItsOwnWithTheTopEdgeFlippedFirst) {
  struct Case {
    const char* name;
    Rect box;  // minX, minY, width, height; normalised, bottom-left origin
    double width, height;
    PixelBox expected;
  } cases[] = {
      {"exact", {0.25, 0.5, 0.125, 0.25}, 400, 800, {100, 200, 50, 200}},
      {"fractions truncated", {0.25, 0.5, 0.125, 0.25}, 585, 633, {146, 158, 73, 158}},
      // maxY 0.9; 1 - 0.9 lies just below 0.1.
      {"1 - maxY formed first", {0, 0.5, 1, 0.4}, 1000, 1000, {0, 99, 1000, 400}},
      {"half a pixel left of the image", {-0.5 / 400, 0, 0.5, 0.5}, 400, 800, {0, 400, 200, 400}},
      {"past the top edge, not clamped", {0.5, 0.75, 0.75, 0.5}, 100, 100, {50, -25, 75, 50}},
      {"x + width may exceed trunc of the right edge", {0.0015, 0, 0.0015, 1}, 1000, 10, {1, 0, 1, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(convertBox(c.box, c.width, c.height), c.expected) << c.name;
}

struct RecognizeTextTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};
  const Bytes image{'i', 'm', 'g'};

  void SetUp() override { platform.decodable[image] = {585, 633}; }

  static TextObservation observation(std::string text, float confidence, Rect box = {0.25, 0.5, 0.125, 0.25}) {
    return TextObservation{RecognizedText{std::move(text), confidence}, box};
  }
};

TEST_F(RecognizeTextTest, KeepsConfidentReadingsInTheRecognisersOrder) {
  const float justBelow = std::nextafter(0.3f, 0.0f);
  platform.observations = {
      observation("Settings", 0.97f, {0.1, 0.8, 0.3, 0.05}),
      observation("weak", 0.29f),
      observation("at the threshold", 0.3f),
      TextObservation{std::nullopt, {0, 0, 1, 1}},
      observation("one below the threshold", justBelow),
      observation("not a number", std::numeric_limits<float>::quiet_NaN()),
      observation("Camera", 1.0f, {0.6, 0.8, 0.3, 0.05}),
  };
  auto elements = recognizeText(context, image);
  EXPECT_EQ(elements, (std::vector<TextElement>{
                          {"Settings", 58, 94, 175, 31, 0.97f},
                          {"at the threshold", 146, 158, 73, 158, 0.3f},
                          {"Camera", 351, 94, 175, 31, 1.0f},
                      }));
}

TEST_F(RecognizeTextTest, DecodesThenRecognisesWithTheFixedSettings) {
  platform.observations = {observation("Photos", 0.5f)};
  state.lastScale = 1.25;
  recognizeText(context, image);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"@0 decodeImage 3 bytes", "@0 recognizeText 585x633"}));
  ASSERT_TRUE(platform.lastRecognitionSettings);
  EXPECT_EQ(platform.lastRecognitionSettings->recognitionLevel, 0);
  EXPECT_TRUE(platform.lastRecognitionSettings->usesLanguageCorrection);
  EXPECT_TRUE(platform.lastRecognitionSettings->automaticallyDetectsLanguage);
  EXPECT_EQ(state.lastScale, 1.25);
}

TEST_F(RecognizeTextTest, BytesThatDoNotDecodeGiveTheDecodeMessageWithoutRecognising) {
  for (const Bytes& bytes : {Bytes{}, Bytes{'h', 'e', 'l', 'l', 'o'}}) {
    platform.calls.clear();
    try {
      recognizeText(context, bytes);
      ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.description(), "Could not decode the image for OCR.");
    }
    EXPECT_TRUE(platform.callsStartingWith({"recognizeText"}).empty());
  }
}

TEST_F(RecognizeTextTest, TheRecognisersErrorPassesThroughUnchanged) {
  platform.recognitionError = "The operation couldn't be completed. (com.apple.Vision error 9.)";
  try {
    recognizeText(context, image);
    ADD_FAILURE() << "succeeded";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.description(), "The operation couldn't be completed. (com.apple.Vision error 9.)");
  }
}

}  // namespace
}  // namespace tapwright
