#include "window/mirroring_window.h"

#include <cmath>
#include <limits>

#include "common/helper_error.h"

namespace tapwright {
namespace {

// A number whose value is a whole number within [low, high]. A real number
// counts only when it is integral, as a dictionary's number would when read
// as an integer.
std::optional<std::int64_t> wholeNumberIn(const LooseValue& value, double low, double high) {
  if (auto integer = std::get_if<std::int64_t>(&value)) {
    if (static_cast<double>(*integer) < low || static_cast<double>(*integer) > high) return std::nullopt;
    return *integer;
  }
  if (auto real = std::get_if<double>(&value)) {
    if (!std::isfinite(*real) || std::trunc(*real) != *real || *real < low || *real > high)
      return std::nullopt;
    return static_cast<std::int64_t>(*real);
  }
  return std::nullopt;
}

std::optional<std::int64_t> integralNumber(const LooseValue& value) {
  // Any integral value that a signed 64-bit integer holds.
  return wholeNumberIn(value, -9223372036854775808.0, 9223372036854774784.0);
}

}  // namespace

std::optional<MirroringWindow> selectMirroringWindow(std::int32_t processIdentifier,
                                                     std::span<const WindowEntry> entries) {
  std::optional<MirroringWindow> best;
  double bestArea = 0;
  for (const WindowEntry& entry : entries) {
    auto pid = wholeNumberIn(entry.ownerPid, std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max());
    if (!pid || *pid != processIdentifier) continue;
    auto layer = integralNumber(entry.layer);
    if (!layer || *layer != 0) continue;
    auto bounds = std::get_if<Rect>(&entry.bounds);
    if (!bounds) continue;
    auto number = wholeNumberIn(entry.windowNumber, 0, 4294967295.0);
    if (!number) continue;
    double width = widthOf(*bounds);
    double height = heightOf(*bounds);
    if (!(width > 100 && height > 100)) continue;
    double area = width * height;
    if (!best || area > bestArea) {
      best = MirroringWindow{static_cast<std::uint32_t>(*number), *bounds};
      bestArea = area;
    }
  }
  return best;
}

std::optional<MirroringWindow> findWindow(Context& context) {
  auto apps = context.platform.runningApplications(context.state.mirroringBundleId);
  if (apps.empty()) return std::nullopt;
  std::int32_t pid = apps.front().processIdentifier;
  auto list = context.platform.windowList();
  if (!list || list->empty()) return std::nullopt;
  return selectMirroringWindow(pid, *list);
}

MirroringWindow requireWindow(Context& context) {
  auto window = findWindow(context);
  if (!window) throw HelperError(kWindowNotOpenMessage);
  return *window;
}

void activateMirroring(Context& context) {
  auto apps = context.platform.runningApplications(context.state.mirroringBundleId);
  if (apps.empty()) return;
  context.platform.activate(apps.front());
}

JsonObject frameJSON(const Rect& frame) {
  return JsonObject{{"x", minX(frame)},
                    {"y", minY(frame)},
                    {"width", widthOf(frame)},
                    {"height", heightOf(frame)}};
}

}  // namespace tapwright
