#include "capture/screenshot.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "common/helper_error.h"
#include "window/display_space.h"
#include "window/mirroring_window.h"

namespace tapwright {
namespace {

constexpr double kScaleWithoutScreens = 2.0;

// The capture service normally answers within a second. Its completions have
// been seen never to come (when two processes capture at once, for one), and
// a wait without end would hold every later request and the end of input.
constexpr std::chrono::seconds kCaptureServiceLimit{10};
constexpr const char* kCaptureServiceSilentMessage =
    "The screen capture service did not answer within 10 seconds.";

// Runs one wait on the capture service, turning a wait that ran out into our message.
template <typename Wait>
auto answeredInTime(Wait&& wait) {
  try {
    return wait();
  } catch (const CompletionTimeout&) {
    throw HelperError(kCaptureServiceSilentMessage);
  }
}

}  // namespace

std::int64_t truncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; everything at or past it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

double captureScale(Platform& platform, const Rect& windowFrame) {
  // The screens' frames are bottom-left based and the window's top-left based:
  // compared as they are, a display above or below the primary one never
  // meets a window on it, and the capture would be sized for another display.
  std::vector<Screen> screens = platform.screens();
  if (auto screen = firstScreenIntersecting(screens, windowFrame)) return screen->backingScaleFactor;
  if (auto main = platform.mainScreen()) return main->backingScaleFactor;
  return kScaleWithoutScreens;
}

Screenshot screenshot(Context& context) {
  WindowImage captured = captureWindowImage(context);
  std::optional<Bytes> png = context.platform.encodePng(*captured.image);
  if (!png) throw HelperError("Could not encode the screenshot.");
  if (context.state.trace)
    context.state.trace->screenshotTaken(*png, captured.image->width(), captured.image->height(), captured.scale,
                                         captured.frame);
  return Screenshot{std::move(*png), captured.image->width(), captured.image->height(), captured.scale};
}

WindowImage captureWindowImage(Context& context, const CaptureSizing& sizing) {
  Platform& platform = context.platform;
  MirroringWindow window = requireWindow(context);

  // The listing holds the platform's objects for every shareable window; it
  // lives only until the capture has been made, whichever way this ends.
  std::unique_ptr<ShareableContent> listing =
      answeredInTime([&] { return platform.shareableWindows(kCaptureServiceLimit); });
  std::optional<ShareableWindow> shareable;
  for (const ShareableWindow& candidate : listing->windows) {
    if (candidate.windowId == window.windowId) {
      shareable = candidate;
      break;
    }
  }
  if (!shareable) throw HelperError("iPhone Mirroring window is not capturable right now.");

  const double fullScale = captureScale(platform, window.frame);
  const double scale = sizing ? sizing(fullScale, window.frame) : fullScale;
  CaptureConfiguration configuration;
  configuration.width = truncateToInt64(widthOf(window.frame) * scale);
  configuration.height = truncateToInt64(heightOf(window.frame) * scale);
  configuration.showsCursor = false;
  configuration.ignoreShadowsSingleWindow = true;
  configuration.captureResolution = 1;  // best
  configuration.scalesToFit = true;

  std::unique_ptr<Image> image = answeredInTime(
      [&] { return platform.captureWindow(*listing, *shareable, configuration, kCaptureServiceLimit); });
  listing.reset();
  // The ratio comes from the image that came back, which need not have the
  // requested size, and is kept even if encoding fails below.
  context.state.lastScale = static_cast<double>(image->width()) / widthOf(window.frame);
  context.state.lastScaleMeasured = true;
  return WindowImage{std::move(image), window.frame, fullScale, context.state.lastScale};
}

}  // namespace tapwright
