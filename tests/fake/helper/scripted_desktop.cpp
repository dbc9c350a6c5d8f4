// The platform of the helper that the whole-program tests run: the recording
// fake with its script left as it starts, a desktop where nothing runs, no
// window is open and neither permission is granted. Nothing real is looked
// at or posted to, on any system.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "fake/fake_platform.h"

namespace tapwright {
namespace {

class ScriptedDesktop : public testing::FakePlatform {
 public:
  // The main thread waits here for the process to end, as on a real desktop.
  void runMainLoop() override {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
  }
};

}  // namespace

std::unique_ptr<Platform> createPlatform() { return std::make_unique<ScriptedDesktop>(); }

}  // namespace tapwright
