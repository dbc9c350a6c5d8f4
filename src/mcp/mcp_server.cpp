#include "mcp/mcp_server.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "app/line_reader.h"
#include "app/respond.h"
#include "mcp/mcp_session.h"
#include "mcp/urgent_message.h"

namespace tapwright::mcp {
namespace {

// Input read ahead of the request being served is held up to this many
// bytes; beyond it reading waits (and pings wait with it).
constexpr std::size_t kMostQueuedBytes = 64u << 20;
// A longer message is not copied: it is served where the reader holds it,
// and reading waits until it has been answered. Pings and cancellations are
// far shorter, and a copy of a message of hundreds of megabytes would double
// what it costs in memory.
constexpr std::size_t kLongestCopied = 1u << 20;

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// One message waiting its turn: its text followed by the padding the
// checker needs (a copy, or the reader's own line), or none for a line too
// long to hold.
struct Waiting {
  std::string padded;
  const char* data = nullptr;
  std::size_t size = 0;
  bool tooLong = false;
  bool inPlace = false;
  std::string id;  // compact JSON text, empty when it has none
  std::chrono::nanoseconds readAt{};  // for the session trace
};

}  // namespace

LoopEnd serveMcp(Context& context, int inputFd, int outputFd) {
  // Answers come from this thread, pings and progress from the reader too:
  // each line is written whole before another starts.
  std::mutex outputMutex;
  auto writeLine = [&](std::string line) {
    line += '\n';
    std::lock_guard lock(outputMutex);
    writeWhole(outputFd, line);
  };
  McpSession session(context, [&](std::string line) { writeLine(std::move(line)); });

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Waiting> queue;
  std::size_t queuedBytes = 0;
  std::optional<LoopEnd> end;
  std::optional<std::string> runningId;
  bool inPlaceHeld = false;  // a message served from the reader's line

  // Reads on while a tool runs: pings are answered and cancellations taken
  // at once; every other message waits its turn.
  std::thread reader([&] {
    LineReader lines(inputFd, kMessagePadding);
    for (;;) {
      std::optional<std::string_view> line;
      if (auto ended = nextLine(lines, line)) {
        std::lock_guard lock(mutex);
        end = *ended;
        changed.notify_all();
        return;
      }
      // A blank line carries no message: nothing to answer.
      if (line && blank(*line)) continue;
      Waiting waiting;
      if (context.state.trace) waiting.readAt = context.platform.monotonicTime();
      try {
        if (line) {
          UrgentMessage urgent = classifyMessage(line->data(), line->size());
          if (urgent.kind == UrgentMessage::Kind::Ping) {
            writeLine(pingAnswer(urgent.id));
            continue;
          }
          if (urgent.kind == UrgentMessage::Kind::Cancel) {
            std::lock_guard lock(mutex);
            if (runningId == urgent.id) {
              session.watch().cancel();
            } else {
              // A request not yet started is dropped unanswered; an unknown
              // or finished one is ignored.
              for (auto it = queue.begin(); it != queue.end(); ++it) {
                if (!it->tooLong && it->id == urgent.id) {
                  queuedBytes -= it->padded.size();
                  queue.erase(it);
                  break;
                }
              }
            }
            continue;
          }
          waiting.id = std::move(urgent.id);
          waiting.size = line->size();
          if (line->size() > kLongestCopied) {
            waiting.inPlace = true;
            waiting.data = line->data();
          } else {
            waiting.padded.assign(line->data(), line->size() + kMessagePadding);
            waiting.data = waiting.padded.data();
          }
        } else {
          waiting.tooLong = true;
        }
      } catch (const std::bad_alloc&) {
        waiting = Waiting{};
        waiting.tooLong = true;
      }
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return queue.empty() || queuedBytes < kMostQueuedBytes; });
      const bool inPlace = waiting.inPlace;
      queuedBytes += waiting.padded.size();
      queue.push_back(std::move(waiting));
      inPlaceHeld = inPlace;
      changed.notify_all();
      // The line must stay where it is until it has been answered.
      if (inPlace) changed.wait(lock, [&] { return !inPlaceHeld; });
    }
  });

  for (;;) {
    Waiting message;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !queue.empty() || end; });
      if (queue.empty()) break;
      message = std::move(queue.front());
      queue.pop_front();
      queuedBytes -= message.padded.size();
      runningId = message.id.empty() ? std::nullopt : std::optional(message.id);
      session.watch().reset();
    }
    changed.notify_all();
    // Only the messages served here are steps of the trace: pings and
    // cancellations the reader takes while a call runs are not.
    SessionTrace* trace = context.state.trace;
    if (trace) {
      trace->requestArrived(message.tooLong ? std::string_view() : std::string_view(message.data, message.size),
                            message.readAt);
      trace->workStarted();
    }
    try {
      if (message.tooLong) throw std::bad_alloc();  // a line too long to hold
      std::optional<std::string> answer = session.answer(message.data, message.size);
      bool cancelled = false;
      {
        std::lock_guard lock(mutex);
        runningId.reset();
        cancelled = session.watch().cancelled();
      }
      if (cancelled) answer.reset();
      if (trace) trace->replying(answer ? std::string_view(*answer) : std::string_view());
      if (answer) writeLine(std::move(*answer));
      {
        std::lock_guard lock(mutex);
        if (message.inPlace) inPlaceHeld = false;
      }
      changed.notify_all();
    } catch (const std::bad_alloc&) {
      // No memory to build the answer: the error is written in pieces, with
      // the id straight from the message where it has one (still in the
      // reader's line, which is let go only afterwards).
      {
        std::lock_guard lock(outputMutex);
        respondInPieces(outputFd, R"({"jsonrpc":"2.0","id":)",
                        message.tooLong ? std::nullopt : session.answeringId(),
                        {R"(,"error":{"code":-32603,"message":"Internal error: out of memory"}})"});
      }
      {
        std::lock_guard lock(mutex);
        runningId.reset();
        if (message.inPlace) inPlaceHeld = false;
      }
      changed.notify_all();
    }
  }
  reader.join();
  std::lock_guard lock(mutex);
  return *end;
}

}  // namespace tapwright::mcp
