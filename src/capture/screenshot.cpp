#include "capture/screenshot.h"

#include "app/helper_error.h"
#include "window/mirroring_window.h"

namespace tapwright {

Screenshot screenshot(Context& context) {
  requireWindow(context);
  throw HelperError("iPhone Mirroring window is not capturable right now.");
}

}  // namespace tapwright
