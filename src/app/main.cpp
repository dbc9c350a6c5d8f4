// The helper's entry: prepares the process, serves requests on their own thread
// and keeps the main thread in the platform's main loop.
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "common/context.h"
#include "app/request_loop.h"
#include "mcp/mcp_server.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tapwright;
  // A reader that has gone away must not kill the helper mid-reply; the reply
  // is dropped and the loop goes on until the input ends.
  std::signal(SIGPIPE, SIG_IGN);

  static auto platform = createPlatform();
  static HelperState state;
  state.mirroringBundleId = "com.apple.ScreenContinuity";
  state.lastScale = 2.0;
  state.eventSource = platform->createEventSource();
  platform->becomeBackgroundApplication();

  // --mcp serves the Model Context Protocol instead of the line protocol.
  static const bool mcp = argc > 1 && std::string_view(argv[1]) == "--mcp";
  std::thread([] {
    Context context{*platform, state};
    LoopEnd end = mcp ? mcp::serveMcp(context, STDIN_FILENO, STDOUT_FILENO)
                      : serveRequests(context, STDIN_FILENO, STDOUT_FILENO);
    // Every reply was written whole as it was made: nothing is left to flush,
    // and the main loop is not stopped first.
    std::_Exit(end == LoopEnd::EndOfInput ? 0 : 1);
  }).detach();

  platform->runMainLoop();
  return 0;
}
