// A still PNG of the iPhone Mirroring window alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/context.h"
#include "platform/geometry.h"
#include "platform/platform.h"

namespace tapwright {

struct Screenshot {
  Bytes png;
  std::int64_t width = 0;
  std::int64_t height = 0;
  double scale = 0;  // image pixels per window point; also the new lastScale
};

// Captures the window; sets lastScale from the width of the image that came back.
Screenshot screenshot(Context& context);

// One capture of the window, before any encoding.
struct WindowImage {
  std::unique_ptr<Image> image;
  Rect frame;                 // the window's, in screen points
  double captureScale = 0;    // pixels per point of a full-sized capture
  double scale = 0;           // pixels per point of this image; also the new lastScale
};

// Picks the pixels per point of a capture from the full-sized scale and the
// window's frame; the full-sized scale itself when not given.
using CaptureSizing = std::function<double(double captureScale, const Rect& frame)>;

// Captures the window at the scale `sizing` picks (the platform scales the
// window's pixels to that size); sets lastScale as `screenshot` does.
WindowImage captureWindowImage(Context& context, const CaptureSizing& sizing = {});

// The backing scale factor that sizes the capture of a window with this frame:
// the first listed screen whose frame, brought into the window's top-left
// based space, intersects it, else the main screen's, else 2.0. Asks for the
// main screen only when no screen intersects.
double captureScale(Platform& platform, const Rect& windowFrame);

// Converts to an integer by truncation toward zero. NaN gives 0 and values
// beyond the integer range give its nearest end, where a plain cast would be
// undefined.
std::int64_t truncateToInt64(double value);

}  // namespace tapwright
