// The common first step of every input command: synthetic input must be
// allowed, the window must be there, and the app must be in front before the
// first event goes out.
#pragma once

#include "common/context.h"
#include "window/mirroring_window.h"

namespace tapwright {

inline constexpr const char* kAccessibilityMissingMessage =
    "Accessibility permission is missing. Allow the app running tapwright in System Settings > "
    "Privacy & Security > Accessibility.";

// Permission first, then the window, then activation and a 120 ms settle time.
// Returns the window as found now; a gesture uses this frame for its whole run.
MirroringWindow prepareInput(Context& context);

}  // namespace tapwright
