// One MCP session over JSON-RPC 2.0: takes one message (one line of input) at
// a time and gives back the line to answer it with, or nothing.
//
// Requests are answered in order, one at a time; notifications never. Every
// message gets at most one answer line, whatever its bytes: this is the entry
// point the fuzz target drives.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/json_value.h"
#include "common/operation_watch.h"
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

// The bytes of an answer around its result object ("jsonrpc", the id's
// member, braces), beyond the id's own text.
inline constexpr std::size_t kEnvelopeBytes = 64;
// A host that asked for progress hears from a long call at least this often
// while it waits (hosts that reset their timeout on progress wait on).
inline constexpr std::chrono::seconds kProgressInterval{2};

class McpSession {
 public:
  // Writes one notification line (JSON text without the line feed); may be
  // called on the thread that answers, while it answers.
  using Notify = std::function<void(std::string)>;

  // Installs the session's watch in the context's state for the session's
  // life: every wait of an operation run through it can be cancelled.
  explicit McpSession(Context& context, Notify notify = {});
  ~McpSession();
  McpSession(const McpSession&) = delete;
  McpSession& operator=(const McpSession&) = delete;

  // The watch of the operations the session runs: cancel() stops the one
  // running (its request then gets no answer); reset() before a new one.
  OperationWatch& watch() { return *watch_; }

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

  void reportProgress(std::chrono::nanoseconds now, std::size_t done, std::size_t total);

  Context& context_;
  ToolRunner tools_;
  Notify notify_;
  std::shared_ptr<OperationWatch> watch_;
  // The progress token of the running call, as JSON text, and what was last sent for it.
  std::optional<std::string> progressToken_;
  std::chrono::nanoseconds callStart_{};
  std::chrono::nanoseconds lastProgressAt_{};
  double lastProgress_ = 0;
  std::size_t done_ = 0, total_ = 0;
  ProtocolVersion version_ = kNewestVersion;
  std::string padded_;
  std::optional<std::string_view> answeringId_;
};

// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}
JsonObject errorReply(JsonValue id, int code, std::string message);

}  // namespace tapwright::mcp
