#include "input/front_check.h"

#include "common/helper_error.h"
#include "input/pointer_events.h"

namespace tapwright {
namespace {

constexpr double kRecheckMs = 50;
constexpr int kRechecks = 10;  // 500 ms

}  // namespace

void requireMirroringInFront(Context& context) {
  auto apps = context.platform.runningApplications(context.state.mirroringBundleId);
  // An app that quit since its window was found cannot come to the front.
  if (apps.empty()) throw HelperError(kNotInFrontMessage);
  for (int check = 0;; ++check) {
    auto front = context.platform.frontmostApplication();
    if (front && front->processIdentifier == apps.front().processIdentifier) return;
    if (check == kRechecks) break;
    sleepMs(context, kRecheckMs);
  }
  throw HelperError(kNotInFrontMessage);
}

}  // namespace tapwright
