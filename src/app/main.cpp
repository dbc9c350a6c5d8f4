// The helper's entry: prepares the process, serves requests on their own thread
// and keeps the main thread in the platform's main loop.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/request_loop.h"
#include "app/respond.h"
#include "common/context.h"
#include "input/pointer_events.h"
#include "mcp/mcp_server.h"
#include "platform/platform.h"
#include "trace/trace_recorder.h"

namespace {

// The signals that end the helper from outside. What input changed in the
// system (the X keyboard map) is given back before the process goes, so they
// are taken by a thread of their own rather than by a handler, which could
// not safely talk to the platform.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tapwright;
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLineAction::ServeRequests:
    case CommandLineAction::ServeMcp:
      break;
    case CommandLineAction::PrintUsage:
      writeWhole(STDOUT_FILENO, usageText());
      return 0;
    case CommandLineAction::PrintVersion:
      writeWhole(STDOUT_FILENO, versionText());
      return 0;
    case CommandLineAction::Misuse:
      writeWhole(STDERR_FILENO, commandLine.misuse + "\n\n" + usageText());
      return 2;
  }

  // A reader that has gone away must not kill the helper mid-reply; the reply
  // is dropped and the loop goes on until the input ends.
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked before any thread starts, so every thread inherits the mask and
  // only the waiting thread below receives them.
  sigset_t ending = endingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  static auto platform = createPlatform();
  static HelperState state;
  state.mirroringBundleId = "com.apple.ScreenContinuity";
  state.lastScale = 2.0;
  state.eventSource = platform->createEventSource();
  platform->becomeBackgroundApplication();
  static std::unique_ptr<TraceRecorder> trace;
  if (commandLine.trace) {
    std::string error;
    auto frontEnd =
        commandLine.action == CommandLineAction::ServeMcp ? TraceFrontEnd::Mcp : TraceFrontEnd::Lines;
    trace = TraceRecorder::start(
        *commandLine.trace, frontEnd, [] { return platform->monotonicTime(); }, error);
    if (!trace) {
      writeWhole(STDERR_FILENO, "tapwright-mirroring: " + error + "\n");
      return 1;
    }
    state.trace = trace.get();
  }

  std::thread([ending] {
    int signal = 0;
    if (sigwait(&ending, &signal) != 0) return;
    // A gesture may be under way on the request thread: its button comes up
    // and the cursor goes back before the keyboard is given back.
    Context context{*platform, state};
    releaseHeldInput(context);
    platform->finishInput();
    // Ended by the signal's own default action, as the sender expects.
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
  }).detach();

  static const bool mcp = commandLine.action == CommandLineAction::ServeMcp;
  platform->startThread([] {
    Context context{*platform, state};
    LoopEnd end = mcp ? mcp::serveMcp(context, STDIN_FILENO, STDOUT_FILENO)
                      : serveRequests(context, STDIN_FILENO, STDOUT_FILENO);
    releaseHeldInput(context);
    platform->finishInput();
    // Every reply was written whole as it was made: nothing is left to flush,
    // and the main loop is not stopped first.
    std::_Exit(end == LoopEnd::EndOfInput ? 0 : 1);
  });

  platform->runMainLoop();
  return 0;
}
