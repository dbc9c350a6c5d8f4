#include "window/launch.h"

#include <chrono>

#include "common/helper_error.h"
#include "common/operation_watch.h"

namespace tapwright {
namespace {

// The app gets 60 looks at its window, a quarter of a second apart: about 15 s
// for the user to answer a connection prompt before the agent hears back.
constexpr int kWindowChecks = 60;
constexpr std::chrono::nanoseconds kCheckInterval{250'000'000};

// Opening an installed app takes a few seconds at most; a completion that has
// not come after this long is not waited for any more.
constexpr std::chrono::seconds kOpenLimit{30};
constexpr const char* kOpenSilentMessage = "macOS did not finish opening iPhone Mirroring within 30 seconds.";

constexpr const char* kNotAvailableMessage =
    "iPhone Mirroring is not available on this Mac (macOS 15 or later).";
constexpr const char* kNoWindowMessage =
    "iPhone Mirroring opened but no window appeared. Check the app for a connection prompt.";

}  // namespace

MirroringWindow launch(Context& context) {
  // A window already on screen is the answer: nothing is looked up, opened or
  // brought to the front.
  if (auto window = findWindow(context)) return *window;

  auto location = context.platform.urlForApplication(context.state.mirroringBundleId);
  if (!location) throw HelperError(kNotAvailableMessage);

  // An error of the open request reaches the agent in the platform's own
  // words; the window is not looked for after it, nor after an open request
  // that never finished.
  try {
    context.platform.openApplication(*location, kOpenLimit);
  } catch (const CompletionTimeout&) {
    throw HelperError(kOpenSilentMessage);
  }

  // The first check comes as soon as the open request completes; each miss is
  // followed by one wait, the last one included.
  for (int attempt = 0; attempt < kWindowChecks; ++attempt) {
    if (auto window = findWindow(context)) return *window;
    watchedSuspend(context, kCheckInterval);
  }
  throw HelperError(kNoWindowMessage);
}

}  // namespace tapwright
