// The helper's entry: prepares the process, serves requests on their own thread
// and keeps the main thread in the platform's main loop.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/request_loop.h"
#include "common/context.h"
#include "platform/platform.h"

namespace {

void writeAll(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t written = write(fd, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tapwright;
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLineAction::ServeRequests:
      break;
    case CommandLineAction::PrintUsage:
      writeAll(STDOUT_FILENO, usageText());
      return 0;
    case CommandLineAction::PrintVersion:
      writeAll(STDOUT_FILENO, versionText());
      return 0;
    case CommandLineAction::Misuse:
      writeAll(STDERR_FILENO, commandLine.misuse + "\n\n" + usageText());
      return 2;
  }

  // A reader that has gone away must not kill the helper mid-reply; the reply
  // is dropped and the loop goes on until the input ends.
  std::signal(SIGPIPE, SIG_IGN);

  static auto platform = createPlatform();
  static HelperState state;
  state.mirroringBundleId = "com.apple.ScreenContinuity";
  state.lastScale = 2.0;
  state.eventSource = platform->createEventSource();
  platform->becomeBackgroundApplication();

  std::thread([] {
    Context context{*platform, state};
    LoopEnd end = serveRequests(context, STDIN_FILENO, STDOUT_FILENO);
    // Every reply was written whole as it was made: nothing is left to flush,
    // and the main loop is not stopped first.
    std::_Exit(end == LoopEnd::EndOfInput ? 0 : 1);
  }).detach();

  platform->runMainLoop();
  return 0;
}
