// Finding the iPhone Mirroring window among the on-screen windows, describing
// it, and bringing the app to the front.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/context.h"
#include "common/json_value.h"
#include "platform/geometry.h"
#include "platform/platform.h"

namespace tapwright {

struct MirroringWindow {
  std::uint32_t windowId = 0;
  Rect frame;  // global display points, top-left origin, y downward
  friend bool operator==(const MirroringWindow&, const MirroringWindow&) = default;
};

inline constexpr const char* kWindowNotOpenMessage =
    "The iPhone Mirroring window is not open. Open iPhone Mirroring, connect to the iPhone and "
    "keep the window visible.";

// The largest ordinary window of the process that is more than 100 points in
// each direction; on equal area the one listed first. Members that are missing
// or of another kind disqualify their entry.
std::optional<MirroringWindow> selectMirroringWindow(std::int32_t processIdentifier,
                                                     std::span<const WindowEntry> entries);

// Never fails: every shortfall of the platform gives no window.
std::optional<MirroringWindow> findWindow(Context& context);

// findWindow, or a HelperError with the not-open message.
MirroringWindow requireWindow(Context& context);

// Asks the first running instance to come to the front; returns at once.
void activateMirroring(Context& context);

// {"x","y","width","height"} of the standardised rectangle.
JsonObject frameJSON(const Rect& frame);

}  // namespace tapwright
