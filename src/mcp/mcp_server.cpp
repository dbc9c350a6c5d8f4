#include "mcp/mcp_server.h"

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
    std::string_view line;
    if (auto end = nextLine(reader, line)) return *end;
    // A blank line carries no message: nothing to answer.
    if (blank(line)) continue;
    std::optional<std::string> answer;
    try {
      answer = session.answer(line.data(), line.size());
    } catch (const std::bad_alloc&) {
      answer = std::nullopt;
    }
    if (answer) {
      *answer += '\n';
      writeWhole(outputFd, *answer);
    }
  }
}

}  // namespace tapwright::mcp
