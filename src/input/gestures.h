// Pointer gestures: a tap, and a press-hold-move-release drag (a long press is
// a drag that does not move, a swipe one with the minimum hold).
#pragma once

#include "app/context.h"
#include "platform/geometry.h"

namespace tapwright {

void tap(Context& context, double x, double y);
void drag(Context& context, Point from, Point to, double durationMs, double holdMs = 0);

}  // namespace tapwright
