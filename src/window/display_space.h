// Screens and windows are measured in two spaces. The platform describes its
// displays with their origin at the bottom-left corner of the primary display
// and y growing upward (Cocoa's screen space); windows, and the events posted
// into them, are placed with the origin at the top-left corner of the primary
// display and y growing downward (the window server's global display space).
// Comparing a window with a screen needs both in one space.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/platform.h"

namespace tapwright {

// A rectangle of the bottom-left space in the top-left space, given the height
// of the primary display: x stays, y is flipped against that height.
Rect toGlobalDisplayFrame(const Rect& screenSpaceFrame, double primaryHeight);

// Every screen's frame in the top-left space, in the platform's order. The
// first screen is the primary one (the platform lists it first), whose
// bottom-left corner is the origin of the screens' space.
std::vector<Rect> globalScreenFrames(std::span<const Screen> screens);

// The first screen, in the platform's order, whose frame in the top-left space
// shares an area with `frame`; none when no screen does.
std::optional<Screen> firstScreenIntersecting(std::span<const Screen> screens, const Rect& frame);

// Whether a point of the top-left space lies on one of the screens
// (x in [minX, maxX), y in [minY, maxY) of one frame); NaN never does.
bool liesOnAnyScreen(Point point, std::span<const Screen> screens);

}  // namespace tapwright
