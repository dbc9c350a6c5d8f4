// A scripted desktop shared by the input tests: iPhone Mirroring runs as pid 7
// with its window at (100, 50), Accessibility is granted, the cursor is at
// (500, 400) and no screenshot has been taken yet (scale 2).
#pragma once

#include <string>
#include <vector>

#include "common/context.h"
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

  // The recorded calls after the preparation.
  std::vector<std::string> afterPreparation() const {
    std::size_t skip = preparation().size();
    if (platform.calls.size() < skip) return {};
    return {platform.calls.begin() + static_cast<std::ptrdiff_t>(skip), platform.calls.end()};
  }
};

// "@<microseconds> <text>"
inline std::string at(std::uint64_t microseconds, const std::string& text) {
  return "@" + std::to_string(microseconds) + " " + text;
}

}  // namespace tapwright::testing
