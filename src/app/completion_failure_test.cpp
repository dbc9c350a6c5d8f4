// A platform completion handler that fails while it builds its value (memory
// ran out inside it) costs one reply, not the process: the request gets a
// failure reply carrying what was thrown, and the next request is served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <string>

#include "app/request_loop.h"
#include "fake/fake_platform.h"

namespace tapwright {
namespace {

using testing::FakePlatform;
using testing::windowEntry;

// Feeds the lines to the request loop and returns everything it wrote.
std::string serve(Context& context, const std::string& lines) {
  int input[2], output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return "pipe failed";
  if (write(input[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
    return "write failed";
  close(input[1]);
  LoopEnd end = serveRequests(context, input[0], output[1]);
  close(input[0]);
  close(output[1]);
  std::string replies;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) replies.append(buffer, n);
  close(output[0]);
  return end == LoopEnd::EndOfInput ? replies : "the loop did not reach the end of input";
}

TEST(CompletionFailure, AHandlerThatThrowsCostsOneReplyAndTheLoopGoesOn) {
  FakePlatform platform;
  HelperState state;
  Context context{platform, state};
  platform.runningApps[state.mirroringBundleId] = {RunningApp{42}};
  platform.windows = std::vector<WindowEntry>{windowEntry(42, 0, {0, 0, 402.5, 437}, 77)};
  platform.shareable = {ShareableWindow{77}};
  platform.screenList = {Screen{{0, 0, 1512, 982}, 2.0}};
  platform.captureCompletionThrows = true;

  std::string replies = serve(context, "{\"cmd\":\"screenshot\",\"id\":1}\n{\"cmd\":\"status\",\"id\":2}\n");

  std::string outOfMemory = std::bad_alloc().what();
  EXPECT_EQ(
      replies,
      "{\"id\":1,\"ok\":false,\"error\":\"" + outOfMemory +
          "\"}\n"
          "{\"running\":true,\"window\":{\"x\":0,\"y\":0,\"width\":402.5,\"height\":437},"
          "\"permissions\":{\"screenRecording\":false,\"accessibility\":false},\"id\":2,\"ok\":true}\n");
}

}  // namespace
}  // namespace tapwright
