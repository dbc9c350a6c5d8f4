// Locating and opening the app through its desktop entry.
#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {

std::optional<AppLocation> X11Platform::urlForApplication(const std::string&) { return std::nullopt; }
void X11Platform::openApplication(const AppLocation&) { throw PlatformError("Opening apps is not available."); }

}  // namespace tapwright::x11
