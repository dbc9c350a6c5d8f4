// Keys go to whatever app has the keyboard, and a click on a window of an app
// in the background may only bring that app forward instead of reaching it:
// input may go out only while iPhone Mirroring is the front-most app.
#pragma once

#include <cstdint>

#include "common/context.h"

namespace tapwright {

inline constexpr const char* kNotInFrontMessage =
    "iPhone Mirroring did not come to the front, so no keys were sent. Close whatever covers it and try "
    "again.";
inline constexpr const char* kNotInFrontForPressMessage =
    "iPhone Mirroring did not come to the front, so nothing was pressed. Close whatever covers it and try "
    "again.";

// Returns the first running instance's process identifier at once when it is
// the front-most app.
// Otherwise asks once more in the platform's documented way (on macOS,
// opening the running app with an activating configuration, for at most 30
// s), then looks again at once and every 50 ms for up to 500 ms more, and
// fails with `message`. A plain activation only asks the system, which may
// leave another app in front (macOS 14 and later decide cooperatively).
std::int32_t requireMirroringInFront(Context& context, const char* message = kNotInFrontMessage);

}  // namespace tapwright
