// One MCP session over JSON-RPC 2.0: takes one message (one line of input) at
// a time and gives back the line to answer it with, or nothing.
//
// Requests are answered in order, one at a time; notifications never. Every
// message gets at most one answer line, whatever its bytes: this is the entry
// point the fuzz target drives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/json_value.h"
#include "mcp/mcp_json.h"
#include "mcp/protocol_version.h"
#include "mcp/tool_runner.h"

namespace tapwright::mcp {

// JSON-RPC 2.0 error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// A batch may hold this many messages: a host batches a few, and the answer to
// each element, even an error, is larger than the element can be, so a batch
// of millions of tiny elements would take many times its size to answer.
inline constexpr std::size_t kMaxBatchMessages = 100;

class McpSession {
 public:
  explicit McpSession(Context& context) : tools_(context) {}

  // The answer to one message, as JSON text without a line feed; nullopt when
  // the message needs none. `data` must be followed in memory by
  // kMessagePadding readable bytes.
  std::optional<std::string> answer(const char* data, std::size_t size);
  // The same for text without padding (tests, fuzzing); copies it.
  std::optional<std::string> answer(std::string_view message);

  ProtocolVersion version() const { return version_; }

  // The id of the message being answered, as its text in the message: for an
  // answer that throws std::bad_alloc and must be written without memory.
  // nullopt when it has none (or is a batch).
  std::optional<std::string_view> answeringId() const { return answeringId_; }

 private:
  class MessageScan;
  std::optional<std::string> answerChecked(const JsonSpan& top, const MessageScan& scan);
  std::optional<std::string> answerBatch(const MessageScan& scan);
  std::optional<JsonValue> answerOne(const JsonSpan& message, const NamedMembers& members, bool inBatch);
  JsonValue dispatch(std::string_view method, JsonValue id, const NamedMembers& members, bool inBatch);
  JsonObject initializeResult(std::string_view requested);
  JsonValue toolsCall(JsonValue id, const std::optional<MemberValue>& params);

  ToolRunner tools_;
  ProtocolVersion version_ = kNewestVersion;
  std::string padded_;
  std::optional<std::string_view> answeringId_;
};

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}
JsonObject errorReply(JsonValue id, int code, std::string message);

}  // namespace tapwright::mcp
