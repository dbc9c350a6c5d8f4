// The primitives gestures and typing are built from: mapping screenshot pixels
// to screen points, posting one mouse event, putting the cursor back, and the
// blocking wait between events.
#pragma once

#include <functional>

#include "common/context.h"
#include "platform/geometry.h"
#include "window/mirroring_window.h"

namespace tapwright {

// Image pixels per window point for converting the agent's points: the last
// screenshot's, or, before the first one, the scale a screenshot would use now
// (the display the window is on), so that the first tap of a fresh helper
// lands where its screenshot would have put it.
double pointScale(Context& context, const MirroringWindow& window);

// Agent points are pixels of the last screenshot; the screen wants points. The
// result is neither rounded nor clamped: a point outside the image lands
// outside the window.
Point toScreenPoint(double x, double y, const MirroringWindow& in, double scale);

// Creates and posts one left-button mouse event with no modifier flags; an
// event the platform does not create is skipped without a word.
void post(Context& context, MouseEventType type, Point at);

// Runs `body` and then moves the cursor back to where it was, when its position
// could be read; otherwise the cursor stays where `body` left it.
void withCursorRestored(Context& context, const std::function<void()>& body);

// On the way out of the process, from any thread: a button a gesture holds is
// released where the pointer is, the cursor goes back where the user had it,
// and no pointer event goes out afterwards.
void releaseHeldInput(Context& context);

// Blocks for `ms` milliseconds truncated to whole microseconds; negative (and
// NaN) waits return at once. A wait too long for one platform sleep is made of
// several.
void sleepMs(Context& context, double ms);

}  // namespace tapwright
