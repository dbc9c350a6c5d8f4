// Keys go to whatever app has the keyboard, not to a window under a point: they
// may go out only while iPhone Mirroring is that app.
#pragma once

#include "common/context.h"

namespace tapwright {

inline constexpr const char* kNotInFrontMessage =
    "iPhone Mirroring did not come to the front, so no keys were sent. Close whatever covers it and try "
    "again.";

// Returns at once when the first running instance receives key events;
// otherwise looks again every 50 ms for up to 500 ms more, then fails with the
// message above. Activation only asks the system, which may leave another app
// in front (macOS 14 and later decide cooperatively).
void requireMirroringInFront(Context& context);

}  // namespace tapwright
