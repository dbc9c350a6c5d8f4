// A scripted desktop whose iPhone Mirroring window shows text: the window is
// 400 x 800 points at (100, 50) on a screen of scale 2, so a screenshot is an
// 800 x 1600 image (scale 2) that decodes for recognition, and the recogniser
// answers with the texts a test puts on the screen, boxed in image pixels.
// Accessibility is granted, so taps go through.
#pragma once

#include <string>
#include <vector>

#include "common/context.h"
#include "fake/fake_platform.h"

namespace tapwright::testing {

struct ScreenText {
  std::string label;
  double x, y, width, height;  // image pixels, top-left origin
  float confidence = 0.9f;
};

struct ScreenDesktop {
  static constexpr double kImageWidth = 800;
  static constexpr double kImageHeight = 1600;

  FakePlatform platform;
  HelperState state;
  Context context{platform, state};

  ScreenDesktop() {
    platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
    platform.windows = std::vector{windowEntry(7, 0, {100, 50, 400, 800}, 31)};
    platform.shareable = {ShareableWindow{31}};
    platform.screenList = {Screen{{0, 0, 2000, 2000}, 2.0}};
    platform.decodable[*platform.pngBytes] = {800, 1600};
    platform.accessibilityTrusted = true;
    state.eventSource = platform.createEventSource();
    platform.calls.clear();
  }

  // The recogniser's observation of a text at a pixel box (normalised,
  // bottom-left origin). Boxes on multiples of 50 pixels convert back exactly.
  static TextObservation observation(const ScreenText& text) {
    return TextObservation{RecognizedText{text.label, text.confidence},
                           Rect{text.x / kImageWidth, 1 - (text.y + text.height) / kImageHeight,
                                text.width / kImageWidth, text.height / kImageHeight}};
  }
  static std::vector<TextObservation> observations(const std::vector<ScreenText>& texts) {
    std::vector<TextObservation> result;
    for (const ScreenText& text : texts) result.push_back(observation(text));
    return result;
  }

  void show(const std::vector<ScreenText>& texts) { platform.observations = observations(texts); }
};

}  // namespace tapwright::testing
