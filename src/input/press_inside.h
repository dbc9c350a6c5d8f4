// A press goes into the mirroring window or nowhere: a posted button event
// lands on whatever lies under the point, another app or the agent's own
// terminal included.
#pragma once

#include <string>

#include "platform/geometry.h"
#include "window/mirroring_window.h"

namespace tapwright {

// x in [minX, maxX) and y in [minY, maxY) of the frame; NaN and infinities are
// never inside.
bool liesInside(Point screenPoint, const Rect& frame);

// "The point (X, Y) lies outside the iPhone Mirroring window (W x H pixels).",
// each number in the shortest form that reads back as the same double.
std::string outsideWindowMessage(double x, double y, double widthPixels, double heightPixels);

// Throws the message above unless the screen point lies inside the window.
// `x` and `y` are the agent's own values, `scale` the one they were converted with.
void requirePressInside(Point screenPoint, double x, double y, const MirroringWindow& window, double scale);

}  // namespace tapwright
