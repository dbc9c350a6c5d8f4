#include "mcp/mcp_server.h"

#include <new>
#include <optional>
#include <string>

#include "app/line_reader.h"
#include "app/respond.h"
#include "mcp/mcp_session.h"

namespace tapwright::mcp {
namespace {

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

LoopEnd serveMcp(Context& context, int inputFd, int outputFd) {
  LineReader reader(inputFd, kMessagePadding);
  McpSession session(context);
  for (;;) {
    std::optional<std::string_view> line;
    if (auto end = nextLine(reader, line)) return *end;
    // A blank line carries no message: nothing to answer.
    if (line && blank(*line)) continue;
    SessionTrace* trace = context.state.trace;
    if (trace) trace->requestArrived(line ? *line : std::string_view());
    try {
      if (!line) throw std::bad_alloc();  // a line too long to hold
      std::optional<std::string> answer = session.answer(line->data(), line->size());
      if (trace) trace->replying(answer ? std::string_view(*answer) : std::string_view());
      if (answer) {
        *answer += '\n';
        writeWhole(outputFd, *answer);
      }
    } catch (const std::bad_alloc&) {
      // No memory to build the answer: the error is written in pieces, with
      // the id straight from the message where it has one.
      respondInPieces(outputFd, R"({"jsonrpc":"2.0","id":)", line ? session.answeringId() : std::nullopt,
                      {R"(,"error":{"code":-32603,"message":"Internal error: out of memory"}})"});
    }
  }
}

}  // namespace tapwright::mcp
