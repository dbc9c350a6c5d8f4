// Pointer gestures: a tap, and a press-hold-move-release drag (a long press is
// a drag that does not move, a swipe one with the minimum hold).
#pragma once

#include <cstdint>
#include <optional>

#include "common/context.h"
#include "platform/geometry.h"

namespace tapwright {

void tap(Context& context, double x, double y);

// Refuses, before anything is touched, a hold of 2^32 microseconds or more and
// a duration whose step count does not fit a signed 64-bit integer.
void drag(Context& context, Point from, Point to, double durationMs, double holdMs = 0);

// One dragged event per full 16 ms of the duration, never fewer than 8; nullopt
// when the count does not fit a signed 64-bit integer.
std::optional<std::int64_t> dragStepCount(double durationMs);

inline constexpr const char* kHoldTooLongMessage =
    "The hold time \"ms\" is too long: a long press holds for less than 4294967.296 ms.";
inline constexpr const char* kSwipeTooLongMessage =
    "The duration \"ms\" is too long: a swipe lasts less than 147573952589676412928 ms.";

}  // namespace tapwright
