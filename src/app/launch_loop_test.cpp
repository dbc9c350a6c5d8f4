// A launch that waits for its window holds the requests behind it: the loop
// serves them afterwards, in order, each seeing the desktop as it is then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/request_loop.h"
#include "fake/fake_platform.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

constexpr std::int32_t kPid = 4242;
const Rect kPhoneFrame{120, 60, 390, 844};

struct LaunchLoopTest : ::testing::Test {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};

  void SetUp() override { platform.appLocation = AppLocation{"/apps/mirroring.desktop"}; }

  void startAppOnOpen() {
    platform.onOpen = [this] { platform.runningApps["com.apple.ScreenContinuity"] = {RunningApp{kPid}}; };
  }
};

TEST_F(LaunchLoopTest, RequestsBehindAWaitingLaunchAreServedAfterItInOrder) {
  startAppOnOpen();
  platform.windowsOnCall = [](int call) {
    Rect frame = call >= 3 ? kPhoneFrame : Rect{0, 0, 90, 90};
    return std::optional(std::vector<WindowEntry>{windowEntry(kPid, 0, frame, 12)});
  };
  // Both lines are already waiting when the loop starts.
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  std::string lines = "{\"cmd\":\"launch\",\"id\":1}\n{\"cmd\":\"status\",\"id\":2}\n";
  ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(input[1]);

  EXPECT_EQ(serveRequests(context, input[0], output[1]), LoopEnd::EndOfInput);
  close(input[0]);
  close(output[1]);
  std::string replies;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) replies.append(buffer, n);
  close(output[0]);

  EXPECT_EQ(replies,
            "{\"window\":{\"x\":120,\"y\":60,\"width\":390,\"height\":844},\"id\":1,\"ok\":true}\n"
            "{\"running\":true,\"window\":{\"x\":120,\"y\":60,\"width\":390,\"height\":844},"
            "\"permissions\":{\"screenRecording\":false,\"accessibility\":false},\"id\":2,\"ok\":true}\n");
  // The status request ran only once the launch had found its window.
  auto firstProbe = platform.callsStartingWith({"preflightScreenCaptureAccess"});
  ASSERT_EQ(firstProbe.size(), 1u);
  EXPECT_EQ(firstProbe[0], "@500000 preflightScreenCaptureAccess");
  auto waits = platform.callsStartingWith({"suspend"});
  EXPECT_EQ(waits.size(), 2u);
}

}  // namespace
}  // namespace tapwright
