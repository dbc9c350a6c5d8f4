// A scripted desktop shared by the input tests: iPhone Mirroring runs as pid 7
// with its window at (100, 50), Accessibility is granted, the cursor is at
// (500, 400) and no screenshot has been taken yet (scale 2).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/helper_error.h"
#include "fake/fake_platform.h"

namespace tapwright::testing {

struct InputDesktop {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};

  InputDesktop() {
    platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
    platform.windows = std::vector{windowEntry(7, 0, {100, 50, 390, 844}, 31)};
    platform.accessibilityTrusted = true;
    state.eventSource = platform.createEventSource();
    platform.calls.clear();
  }

  // What prepareInput asks, in order, ending with its 120 ms wait at time 0.
  static std::vector<std::string> preparation() {
    return {"@0 isProcessTrusted", "@0 runningApplications com.apple.ScreenContinuity",
            "@0 windowList",       "@0 runningApplications com.apple.ScreenContinuity",
            "@0 activate 7",       "@0 sleep 120000us"};
  }

  // What a pointer gesture asks after the preparation: the scale a screenshot
  // would use (no screenshot yet; this desktop lists no screens, so 2.0).
  static std::vector<std::string> scaleLookup() { return {"@120000 screens", "@120000 mainScreen"}; }
  // What typing and named keys ask after the preparation: is the app in front?
  static std::vector<std::string> frontCheck() {
    return {"@120000 runningApplications com.apple.ScreenContinuity", "@120000 frontmostApplication"};
  }

  // What a press asks after the scale, before anything is posted: the screens,
  // whether the app is in front, the window under the point, the buttons.
  static std::vector<std::string> pressChecks(const std::string& point) {
    return {"@120000 screens", "@120000 runningApplications com.apple.ScreenContinuity",
            "@120000 frontmostApplication", "@120000 windowNumberAt " + point, "@120000 anyMouseButtonDown"};
  }

  // What typing and named keys ask after the front check, before their first
  // key: does another program hold the keyboard.
  static std::vector<std::string> keyboardCheck() { return {"@120000 keyboardHeldElsewhere"}; }

  // The recorded calls after the preparation and after the scale lookup, the
  // press checks, or the front and keyboard checks that follow it (tested on
  // their own).
  std::vector<std::string> afterPreparation() const {
    std::size_t skip = preparation().size();
    if (platform.calls.size() < skip) return {};
    auto rest = platform.calls.begin() + static_cast<std::ptrdiff_t>(skip);
    auto skipping = [&](const std::vector<std::string>& step) {
      if (static_cast<std::size_t>(platform.calls.end() - rest) >= step.size() &&
          std::equal(step.begin(), step.end(), rest))
        rest += static_cast<std::ptrdiff_t>(step.size());
    };
    skipping(scaleLookup());
    // The press checks name the point; whichever it is, they come in this order.
    if (platform.calls.end() - rest >= 5 && rest[3].rfind("@120000 windowNumberAt ", 0) == 0)
      skipping(pressChecks(rest[3].substr(std::string("@120000 windowNumberAt ").size())));
    for (const auto& step : {frontCheck(), keyboardCheck()}) skipping(step);
    return {rest, platform.calls.end()};
  }
};

// The message a command fails with; empty when it succeeds.
inline std::string failureOf(const std::function<void()>& command) {
  try {
    command();
  } catch (const HelperError& e) {
    return e.description();
  }
  return "";
}

// "@<microseconds> <text>"
inline std::string at(std::uint64_t microseconds, const std::string& text) {
  return "@" + std::to_string(microseconds) + " " + text;
}

}  // namespace tapwright::testing
