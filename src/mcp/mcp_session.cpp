#include "mcp/mcp_session.h"

#include <array>
#include <new>
#include <vector>

#include "mcp/schema_check.h"
#include "mcp/tool_catalog.h"

namespace tapwright::mcp {
namespace {

constexpr const char* kServerName = "tapwright-mirroring";
constexpr const char* kServerTitle = "Tapwright Mirroring";
#ifndef TAPWRIGHT_VERSION
#error "TAPWRIGHT_VERSION comes from the project's version in CMakeLists.txt"
#endif
constexpr const char* kServerVersion = TAPWRIGHT_VERSION;

constexpr const char* kInstructions =
    "These tools see and operate an iPhone through the iPhone Mirroring window on this computer. Take a "
    "screenshot first: tap, long_press and swipe take points in pixels of the last screenshot image "
    "(origin at its top-left corner), and every box a tool returns is in the same pixels. Window frames "
    "from status and launch are in screen points: never tap with them. To act on a text you can read, "
    "tap_text and wait_for_text do the screenshot and the reading themselves. If a tool fails, status "
    "says whether the app runs, where its window is and which permission is missing.";

// The members of a message that the server reads.
constexpr std::array<std::string_view, 6> kMessageNames = {"id",     "method", "jsonrpc",
                                                           "params", "result", "error"};
// The members of params that the server reads.
constexpr std::array<std::string_view, 4> kParamsNames = {"protocolVersion", "name", "arguments", "_meta"};
constexpr std::array<std::string_view, 1> kMetaNames = {"progressToken"};

bool isValidId(const MemberValue& id) {
  return id.kind() == JsonKind::String || id.kind() == JsonKind::Number;
}

// A string member equal to `expected` (short: only then is it decoded).
bool stringEquals(const std::optional<MemberValue>& value, std::string_view expected) {
  if (!value || !value->isString() || value->span().text.size() > 6 * expected.size() + 2) return false;
  std::string storage;
  return value->string(storage) == expected;
}

JsonObject successReply(JsonValue id, JsonValue result) {
  return JsonObject{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(result)}};
}

}  // namespace

McpSession::McpSession(Context& context, Notify notify)
    : context_(context), tools_(context), notify_(std::move(notify)), watch_(std::make_shared<OperationWatch>()) {
  watch_->onProgress = [this](std::chrono::nanoseconds now, std::size_t done, std::size_t total) {
    reportProgress(now, done, total);
  };
  context_.state.watch = watch_;
}

McpSession::~McpSession() {
  if (context_.state.watch == watch_) context_.state.watch.reset();
}

void McpSession::reportProgress(std::chrono::nanoseconds now, std::size_t done, std::size_t total) {
  if (!progressToken_ || !notify_) return;
  if (total > 0) {
    done_ = done;
    total_ = total;
  }
  if (now - lastProgressAt_ < kProgressInterval) return;
  // Progress must grow from one notification to the next: work counted
  // where there is some (characters typed), else the milliseconds waited.
  const double progress = total_ > 0 ? static_cast<double>(done_)
                                     : std::chrono::duration<double, std::milli>(now - callStart_).count();
  if (progress <= lastProgress_) return;
  lastProgressAt_ = now;
  lastProgress_ = progress;
  JsonObject params{{"progressToken", RawJson{*progressToken_}}, {"progress", progress}};
  if (total_ > 0) params.emplace_back("total", static_cast<double>(total_));
  params.emplace_back("message", total_ > 0 ? std::to_string(done_) + " of " + std::to_string(total_) + " characters sent"
                                            : std::string("Still working"));
  notify_(jsonText(JsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", std::move(params)}}));
}

JsonObject errorReply(JsonValue id, int code, std::string message) {
  return JsonObject{{"jsonrpc", "2.0"},
                    {"id", std::move(id)},
                    {"error", JsonObject{{"code", code}, {"message", std::move(message)}}}};
}

// Hears a message as it is checked: the members of a single message, or the
// elements of a batch (as many as a batch may hold, and one more to tell that
// there are too many).
class McpSession::MessageScan : public MemberSink {
 public:
  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    members.member(rawKey, keyEscaped, value);
  }
  void element(const JsonSpan& value) override {
    if (elements.size() <= kMaxBatchMessages) elements.push_back(value);
  }

  NamedMembers members{kMessageNames};
  std::vector<JsonSpan> elements;
};

std::optional<std::string> McpSession::answer(std::string_view message) {
  padded_.assign(message);
  padded_.resize(message.size() + kMessagePadding);
  return answer(padded_.data(), message.size());
}

std::optional<std::string> McpSession::answer(const char* data, std::size_t size) {
  answeringId_.reset();
  MessageScan scan;
  JsonSpan top{};
  if (!scanJsonText(data, size, scan, top)) return jsonText(errorReply(nullptr, kParseError, "Parse error"));
  try {
    return answerChecked(top, scan);
  } catch (const OperationCancelled&) {
    // The host cancelled the request: it expects no answer.
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // Memory enough for this small answer, or else the caller writes it in pieces.
    JsonValue id = answeringId_ ? JsonValue(EchoedJson{*answeringId_}) : JsonValue(nullptr);
    return jsonText(errorReply(std::move(id), kInternalError, "Internal error: out of memory"));
  }
}

std::optional<std::string> McpSession::answerChecked(const JsonSpan& top, const MessageScan& scan) {
  if (top.kind == JsonKind::Array) return answerBatch(scan);
  std::optional<JsonValue> reply = answerOne(top, scan.members, false);
  if (!reply) return std::nullopt;
  return jsonText(*reply);
}

std::optional<std::string> McpSession::answerBatch(const MessageScan& scan) {
  if (!acceptsBatches(version_)) {
    return jsonText(errorReply(
        nullptr, kInvalidRequest,
        "Invalid Request: protocol version " + std::string(versionName(version_)) + " has no batches"));
  }
  if (scan.elements.empty())
    return jsonText(errorReply(nullptr, kInvalidRequest, "Invalid Request: empty batch"));
  if (scan.elements.size() > kMaxBatchMessages) {
    return jsonText(errorReply(
        nullptr, kInvalidRequest,
        "Invalid Request: a batch holds at most " + std::to_string(kMaxBatchMessages) + " messages"));
  }
  // Each element is answered in turn and its answer written at once, so no
  // more than one answer is ever held as values.
  std::string answers = "[";
  NamedMembers members{kMessageNames};
  for (const JsonSpan& element : scan.elements) {
    members.clear();
    if (element.kind == JsonKind::Object) readMembers(MemberValue(element), members);
    if (std::optional<JsonValue> reply = answerOne(element, members, true)) {
      if (answers.size() > 1) answers += ',';
      writeJson(answers, *reply);
    }
  }
  // A batch of notifications alone is answered with nothing at all.
  if (answers.size() == 1) return std::nullopt;
  answers += ']';
  return answers;
}

std::optional<JsonValue> McpSession::answerOne(const JsonSpan& message, const NamedMembers& members,
                                               bool inBatch) {
  if (message.kind != JsonKind::Object) return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  auto id = members["id"];
  auto method = members["method"];
  if (!id) {
    // A notification, however malformed, is never answered; so is a response
    // (this server sends no requests, so none is awaited).
    if (method || members["result"] || members["error"]) return std::nullopt;
    return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  }
  if (!isValidId(*id))
    return errorReply(nullptr, kInvalidRequest, "Invalid Request: id must be a string or a number");
  // Echoed as sent: numbers of any width digit for digit.
  JsonValue idValue = id->echo();
  if (!inBatch) answeringId_ = id->span().text;
  if (!method) {
    if (members["result"] || members["error"]) return std::nullopt;
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: no method");
  }
  if (!stringEquals(members["jsonrpc"], "2.0"))
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"");
  if (!method->isString())
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: method must be a string");
  std::string storage;
  std::string_view methodName = method->string(storage);
  return dispatch(methodName, std::move(idValue), members, inBatch);
}

JsonValue McpSession::dispatch(std::string_view method, JsonValue id, const NamedMembers& members,
                               bool inBatch) {
  // A null params is taken as none: some clients send it for methods without any.
  std::optional<MemberValue> params = members.given("params");
  if (params && params->kind() != JsonKind::Object && params->kind() != JsonKind::Array)
    return errorReply(std::move(id), kInvalidRequest, "Invalid Request: params must be an object");
  if (method == "initialize") {
    if (inBatch)
      return errorReply(std::move(id), kInvalidRequest,
                        "Invalid Request: initialize cannot be part of a batch");
    std::optional<std::string> requested;
    if (params && params->kind() == JsonKind::Object) {
      NamedMembers fields{kParamsNames};
      readMembers(*params, fields);
      requested = stringOf(fields["protocolVersion"]);
    }
    if (!requested)
      return errorReply(std::move(id), kInvalidParams, "Invalid params: protocolVersion must be a string");
    return successReply(std::move(id), initializeResult(*requested));
  }
  if (method == "ping") return successReply(std::move(id), JsonObject{});
  if (method == "tools/list") return successReply(std::move(id), JsonObject{{"tools", toolList(version_)}});
  if (method == "tools/call") return toolsCall(std::move(id), params);
  return errorReply(std::move(id), kMethodNotFound, "Method not found: " + quotedText(method));
}

JsonObject McpSession::initializeResult(std::string_view requested) {
  version_ = negotiateVersion(requested);
  JsonObject serverInfo{{"name", kServerName}};
  if (hasTitles(version_)) serverInfo.emplace_back("title", kServerTitle);
  serverInfo.emplace_back("version", kServerVersion);
  return JsonObject{{"protocolVersion", std::string(versionName(version_))},
                    {"capabilities", JsonObject{{"tools", JsonObject{{"listChanged", false}}}}},
                    {"serverInfo", std::move(serverInfo)},
                    {"instructions", kInstructions}};
}

JsonValue McpSession::toolsCall(JsonValue id, const std::optional<MemberValue>& params) {
  if (!params || params->kind() != JsonKind::Object)
    return errorReply(std::move(id), kInvalidParams, "Invalid params: tools/call needs a name");
  NamedMembers fields{kParamsNames};
  readMembers(*params, fields);
  std::optional<std::string> toolName = stringOf(fields["name"]);
  if (!toolName) return errorReply(std::move(id), kInvalidParams, "Invalid params: name must be a string");
  std::optional<MemberValue> arguments = fields.given("arguments");
  if (arguments && arguments->kind() != JsonKind::Object)
    return errorReply(std::move(id), kInvalidParams, "Invalid params: arguments must be an object");
  if (!findTool(*toolName)) return errorReply(std::move(id), kInvalidParams, "Unknown tool: " + quotedText(*toolName));

  progressToken_.reset();
  if (auto meta = fields.given("_meta"); meta && meta->kind() == JsonKind::Object) {
    NamedMembers metaFields{kMetaNames};
    readMembers(*meta, metaFields);
    auto token = metaFields["progressToken"];
    if (token && (token->kind() == JsonKind::String || token->kind() == JsonKind::Number))
      progressToken_ = jsonText(token->echo());
  }
  callStart_ = lastProgressAt_ = context_.platform.monotonicTime();
  lastProgress_ = 0;
  done_ = total_ = 0;

  const std::size_t idBytes = jsonText(id).size() + kEnvelopeBytes;
  const std::size_t budget = kMostAnswerBytes > idBytes ? kMostAnswerBytes - idBytes : 0;
  std::optional<ToolResult> result = tools_.call(*toolName, arguments, budget);
  progressToken_.reset();
  if (!result) return errorReply(std::move(id), kInvalidParams, "Unknown tool: " + quotedText(*toolName));
  return successReply(std::move(id), toolResultJSON(std::move(*result), version_));
}

}  // namespace tapwright::mcp
