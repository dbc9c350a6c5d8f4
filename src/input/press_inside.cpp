#include "input/press_inside.h"

#include <charconv>

#include "common/helper_error.h"

namespace tapwright {
namespace {

std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

bool liesInside(Point p, const Rect& frame) {
  // Written as positive comparisons so that NaN fails them; an infinity fails
  // the strict upper bound or the lower one.
  return p.x >= minX(frame) && p.x < maxX(frame) && p.y >= minY(frame) && p.y < maxY(frame);
}

std::string outsideWindowMessage(double x, double y, double widthPixels, double heightPixels) {
  return "The point (" + shortest(x) + ", " + shortest(y) + ") lies outside the iPhone Mirroring window (" +
         shortest(widthPixels) + " x " + shortest(heightPixels) + " pixels).";
}

void requirePressInside(Point screenPoint, double x, double y, const MirroringWindow& window, double scale) {
  if (liesInside(screenPoint, window.frame)) return;
  throw HelperError(
      outsideWindowMessage(x, y, widthOf(window.frame) * scale, heightOf(window.frame) * scale));
}

}  // namespace tapwright
