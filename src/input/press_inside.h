// A press goes into the mirroring window or nowhere: a posted button event
// lands on whatever lies under the point, another app or the agent's own
// terminal included. Every check is made before the first event is posted.
#pragma once

#include <string>

#include "common/context.h"
#include "platform/geometry.h"
#include "window/mirroring_window.h"

namespace tapwright {

inline constexpr const char* kButtonHeldMessage = "A mouse button is held down. Release it and try again.";

// x in [minX, maxX) and y in [minY, maxY) of the frame; NaN and infinities are
// never inside.
bool liesInside(Point screenPoint, const Rect& frame);

// "The point (X, Y) lies outside the iPhone Mirroring window (W x H pixels).",
// each number in the shortest form that reads back as the same double.
std::string outsideWindowMessage(double x, double y, double widthPixels, double heightPixels);
// "The point (X, Y) of the iPhone Mirroring window is not on any screen."
std::string offScreenMessage(double x, double y);
// "Another window covers the point (X, Y) of the iPhone Mirroring window. Move it away and try again."
std::string coveredMessage(double x, double y);

// Throws the outside message unless the screen point lies inside the window.
// `x` and `y` are the agent's own values, `scale` the one they were converted with.
void requirePressInside(Point screenPoint, double x, double y, const MirroringWindow& window, double scale);

// The checks that follow the inside check, in this order: the point is on a
// screen (the part of a window hanging off an edge is not: the server would
// move the press to the edge, into something else), the app is in front (a
// click on a background app's window may only bring it forward), the window
// that takes a click there is the mirroring window (not a pop-up, a
// notification or an always-on-top window over it), and no mouse button is
// down (a press while the user holds one would join the user's drag).
void requirePressReachesWindow(Context& context, Point screenPoint, double x, double y,
                               const MirroringWindow& window);

}  // namespace tapwright
