#include "input/prepare_input.h"

#include "common/helper_error.h"
#include "input/pointer_events.h"

namespace tapwright {
namespace {

// Activation is asynchronous; the first event must not reach the window that
// was in front before.
constexpr double kActivationSettleMs = 120;

}  // namespace

MirroringWindow prepareInput(Context& context) {
  // Without the permission posted events are dropped silently, so say so
  // before touching anything else.
  if (!context.platform.isProcessTrusted()) throw HelperError(kAccessibilityMissingMessage);
  MirroringWindow window = requireWindow(context);
  activateMirroring(context);
  sleepMs(context, kActivationSettleMs);
  return window;
}

}  // namespace tapwright
