#include "input/front_check.h"

#include <chrono>

#include "common/helper_error.h"
#include "input/pointer_events.h"

namespace tapwright {
namespace {

constexpr double kRecheckMs = 50;
constexpr int kRechecks = 10;  // 500 ms
// The same limit as opening the app from scratch.
constexpr std::chrono::seconds kOpenLimit{30};

bool isFrontmost(Context& context, const RunningApp& app) {
  auto front = context.platform.frontmostApplication();
  return front && front->processIdentifier == app.processIdentifier;
}

}  // namespace

std::int32_t requireMirroringInFront(Context& context, const char* message) {
  auto apps = context.platform.runningApplications(context.state.mirroringBundleId);
  // An app that quit since its window was found cannot come to the front.
  if (apps.empty()) throw HelperError(message);
  const RunningApp& app = apps.front();
  if (isFrontmost(context, app)) return app.processIdentifier;
  try {
    context.platform.activateByOpening(app, kOpenLimit);
  } catch (const PlatformError&) {
    // The checks below say whether it came forward all the same.
  } catch (const CompletionTimeout&) {
  }
  for (int check = 0;; ++check) {
    if (isFrontmost(context, app)) return app.processIdentifier;
    if (check == kRechecks) break;
    sleepMs(context, kRecheckMs);
  }
  throw HelperError(message);
}

}  // namespace tapwright
