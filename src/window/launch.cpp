#include "window/launch.h"

#include "app/helper_error.h"

namespace tapwright {

MirroringWindow launch(Context& context) {
  if (auto window = findWindow(context)) return *window;
  throw HelperError("iPhone Mirroring is not available on this Mac (macOS 15 or later).");
}

}  // namespace tapwright
