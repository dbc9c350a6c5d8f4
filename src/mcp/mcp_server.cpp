#include "mcp/mcp_server.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/line_reader.h"
#include "mcp/mcp_session.h"

namespace tapwright::mcp {
namespace {

// The whole line in as few writes as the pipe allows, nothing else in between;
// a reader that has gone away loses the line and nothing more.
void writeLine(int fd, std::string& line) {
  line += '\n';
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

LoopEnd serveMcp(Context& context, int inputFd, int outputFd) {
  LineReader reader(inputFd, simdjson::SIMDJSON_PADDING);
  McpSession session(context);
  for (;;) {
    std::string_view line;
    LineReader::Status status;
    try {
      status = reader.next(line);
    } catch (const std::bad_alloc&) {
      return LoopEnd::ReadError;
    }
    if (status == LineReader::Status::End) return LoopEnd::EndOfInput;
    if (status == LineReader::Status::Error) return LoopEnd::ReadError;
    // A blank line carries no message: nothing to answer.
    if (blank(line)) continue;
    std::optional<std::string> answer;
    try {
      answer = session.answer(line.data(), line.size());
    } catch (const std::bad_alloc&) {
      answer = std::nullopt;
    }
    if (answer) writeLine(outputFd, *answer);
  }
}

}  // namespace tapwright::mcp
