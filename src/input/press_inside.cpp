#include "input/press_inside.h"

#include <charconv>

#include "common/helper_error.h"
#include "input/front_check.h"
#include "window/display_space.h"

namespace tapwright {
namespace {

std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string pointText(double x, double y) { return "(" + shortest(x) + ", " + shortest(y) + ")"; }

}  // namespace

bool liesInside(Point p, const Rect& frame) {
  // Written as positive comparisons so that NaN fails them; an infinity fails
  // the strict upper bound or the lower one.
  return p.x >= minX(frame) && p.x < maxX(frame) && p.y >= minY(frame) && p.y < maxY(frame);
}

std::string outsideWindowMessage(double x, double y, double widthPixels, double heightPixels) {
  return "The point " + pointText(x, y) + " lies outside the iPhone Mirroring window (" + shortest(widthPixels) +
         " x " + shortest(heightPixels) + " pixels).";
}

std::string offScreenMessage(double x, double y) {
  return "The point " + pointText(x, y) + " of the iPhone Mirroring window is not on any screen.";
}

std::string coveredMessage(double x, double y) {
  return "Another window covers the point " + pointText(x, y) +
         " of the iPhone Mirroring window. Move it away and try again.";
}

void requirePressInside(Point screenPoint, double x, double y, const MirroringWindow& window, double scale) {
  if (liesInside(screenPoint, window.frame)) return;
  throw HelperError(
      outsideWindowMessage(x, y, widthOf(window.frame) * scale, heightOf(window.frame) * scale));
}

void requirePressReachesWindow(Context& context, Point screenPoint, double x, double y,
                               const MirroringWindow& window) {
  Platform& platform = context.platform;
  // A platform that lists no screen at all cannot tell; the window check
  // below still stands between the press and anything else.
  std::vector<Screen> screens = platform.screens();
  if (!screens.empty() && !liesOnAnyScreen(screenPoint, screens)) throw HelperError(offScreenMessage(x, y));
  requireMirroringInFront(context, kNotInFrontForPressMessage);
  // Nothing found where the window should be counts as covered too: the
  // press would reach something, just not the window.
  auto under = platform.windowNumberAt(screenPoint);
  if (!under || *under != window.windowId) throw HelperError(coveredMessage(x, y));
  if (platform.anyMouseButtonDown()) throw HelperError(kButtonHeldMessage);
}

}  // namespace tapwright
