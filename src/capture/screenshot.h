// A still PNG of the iPhone Mirroring window alone.
#pragma once

#include <cstdint>

#include "app/context.h"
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

}  // namespace tapwright
