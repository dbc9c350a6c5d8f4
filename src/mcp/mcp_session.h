// One MCP session over JSON-RPC 2.0: takes one message (one line of input) at
// a time and gives back the line to answer it with, or nothing.
//
// Requests are answered in order, one at a time; notifications never. Every
// message gets at most one answer line, whatever its bytes: this is the entry
// point the fuzz target drives.
#pragma once

#include <simdjson.h>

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

class McpSession {
 public:
  explicit McpSession(Context& context) : tools_(context) {}

  // The answer to one message, as JSON text without a line feed; nullopt when
  // the message needs none. `data` must be followed in memory by
  // simdjson::SIMDJSON_PADDING readable bytes.
  std::optional<std::string> answer(const char* data, std::size_t size);
  // The same for text without padding (tests, fuzzing); copies it.
  std::optional<std::string> answer(std::string_view message);

  ProtocolVersion version() const { return version_; }

 private:
  std::optional<JsonValue> answerValue(simdjson::dom::element message);
  std::optional<JsonValue> answerOne(simdjson::dom::element message, bool inBatch);
  JsonValue dispatch(std::string_view method, simdjson::dom::element id,
                     std::optional<simdjson::dom::element> params, bool inBatch);
  JsonObject initializeResult(std::string_view requested);
  JsonValue toolsCall(const JsonValue& id, std::optional<simdjson::dom::element> params);

  MessageParser parser_;
  ToolRunner tools_;
  ProtocolVersion version_ = kNewestVersion;
  std::string padded_;
};

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}
JsonObject errorReply(JsonValue id, int code, std::string message);

}  // namespace tapwright::mcp
