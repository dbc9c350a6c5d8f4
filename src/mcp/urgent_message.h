// The messages the MCP server takes as they arrive, even while a tool runs:
// a ping, answered at once, and the cancellation of a request. Everything
// else waits its turn.
#pragma once

#include <cstddef>
#include <string>

namespace tapwright::mcp {

struct UrgentMessage {
  enum class Kind { Other, Ping, Cancel };
  Kind kind = Kind::Other;
  // Ping: the request's id; Cancel: the id of the request to cancel; Other:
  // the message's id when it has a valid one. As compact JSON text.
  std::string id;
};

// Looks at one message; `data` must be followed by kMessagePadding readable
// bytes. A message that is not a well-formed ping or cancellation (or is too
// long to be one) is Other, and is answered in turn as usual.
UrgentMessage classifyMessage(const char* data, std::size_t size);

// The answer to a ping with this id, without the line feed.
std::string pingAnswer(const std::string& id);

}  // namespace tapwright::mcp
