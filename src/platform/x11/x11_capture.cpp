// Screens, shareable windows, still capture and PNG encoding.
#include "platform/x11/x11_platform.h"

namespace tapwright::x11 {

std::vector<ShareableWindow> X11Platform::shareableWindows() { throw PlatformError("Capture is not available."); }
std::vector<Screen> X11Platform::screens() { return {}; }
std::optional<Screen> X11Platform::mainScreen() { return std::nullopt; }
std::unique_ptr<Image> X11Platform::captureWindow(const ShareableWindow&, const CaptureConfiguration&) {
  throw PlatformError("Capture is not available.");
}
std::optional<Bytes> X11Platform::encodePng(const Image&) { return std::nullopt; }

}  // namespace tapwright::x11
