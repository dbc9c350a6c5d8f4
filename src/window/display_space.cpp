#include "window/display_space.h"

namespace tapwright {

Rect toGlobalDisplayFrame(const Rect& screenSpaceFrame, double primaryHeight) {
  return Rect{minX(screenSpaceFrame), primaryHeight - maxY(screenSpaceFrame), widthOf(screenSpaceFrame),
              heightOf(screenSpaceFrame)};
}

std::vector<Rect> globalScreenFrames(std::span<const Screen> screens) {
  std::vector<Rect> frames;
  if (screens.empty()) return frames;
  double primaryHeight = heightOf(screens.front().frame);
  frames.reserve(screens.size());
  for (const Screen& screen : screens) frames.push_back(toGlobalDisplayFrame(screen.frame, primaryHeight));
  return frames;
}

std::optional<Screen> firstScreenIntersecting(std::span<const Screen> screens, const Rect& frame) {
  std::vector<Rect> frames = globalScreenFrames(screens);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (intersects(frames[i], frame)) return screens[i];
  }
  return std::nullopt;
}

bool liesOnAnyScreen(Point point, std::span<const Screen> screens) {
  for (const Rect& frame : globalScreenFrames(screens)) {
    // Positive comparisons, so that NaN fails every one.
    if (point.x >= minX(frame) && point.x < maxX(frame) && point.y >= minY(frame) && point.y < maxY(frame))
      return true;
  }
  return false;
}

}  // namespace tapwright
