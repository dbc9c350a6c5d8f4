#include "mcp/mcp_session.h"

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
    "screenshot first: tap, long_press and swipe take points in pixels of the last screenshot (origin at "
    "its top-left corner), and the screenshot measures the scale they are converted with. To act on a "
    "text you can read, tap_text and wait_for_text do the screenshot and the reading themselves. If a "
    "tool fails, status says whether the app runs, where its window is and which permission is missing.";

bool isValidId(simdjson::dom::element id) {
  return id.is_string() || id.is_int64() || id.is_uint64() || id.is_double();
}

JsonObject successReply(JsonValue id, JsonValue result) {
  return JsonObject{{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(result)}};
}

}  // namespace

JsonObject errorReply(JsonValue id, int code, std::string message) {
  return JsonObject{{"jsonrpc", "2.0"},
                    {"id", std::move(id)},
                    {"error", JsonObject{{"code", code}, {"message", std::move(message)}}}};
}

std::optional<std::string> McpSession::answer(std::string_view message) {
  padded_.assign(message);
  padded_.resize(message.size() + simdjson::SIMDJSON_PADDING);
  return answer(padded_.data(), message.size());
}

std::optional<std::string> McpSession::answer(const char* data, std::size_t size) {
  std::optional<JsonValue> reply;
  auto parsed = parser_.parse(data, size);
  if (!parsed) {
    reply = errorReply(nullptr, kParseError, "Parse error");
  } else {
    try {
      reply = answerValue(*parsed);
    } catch (const std::bad_alloc&) {
      reply = errorReply(nullptr, -32603, "Internal error: out of memory");
    }
  }
  if (!reply) return std::nullopt;
  std::string line;
  writeJson(line, *reply);
  return line;
}

std::optional<JsonValue> McpSession::answerValue(simdjson::dom::element message) {
  if (!message.is_array()) return answerOne(message, false);
  if (!acceptsBatches(version_)) {
    return errorReply(
        nullptr, kInvalidRequest,
        "Invalid Request: protocol version " + std::string(versionName(version_)) + " has no batches");
  }
  simdjson::dom::array batch = message.get_array().value_unsafe();
  if (batch.size() == 0) return errorReply(nullptr, kInvalidRequest, "Invalid Request: empty batch");
  JsonArray replies;
  for (simdjson::dom::element item : batch) {
    if (auto reply = answerOne(item, true)) replies.push_back(std::move(*reply));
  }
  // A batch of notifications alone is answered with nothing at all.
  if (replies.empty()) return std::nullopt;
  return replies;
}

std::optional<JsonValue> McpSession::answerOne(simdjson::dom::element message, bool inBatch) {
  if (!message.is_object()) return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  simdjson::dom::object object = message.get_object().value_unsafe();
  auto id = member(object, "id");
  auto method = member(object, "method");
  auto jsonrpc = member(object, "jsonrpc");
  if (!id) {
    // A notification, however malformed, is never answered; so is a response
    // (this server sends no requests, so none is awaited).
    if (method || member(object, "result") || member(object, "error")) return std::nullopt;
    return errorReply(nullptr, kInvalidRequest, "Invalid Request");
  }
  if (!isValidId(*id))
    return errorReply(nullptr, kInvalidRequest, "Invalid Request: id must be a string or a number");
  JsonValue idValue = toJsonValue(*id);
  if (!method) {
    if (member(object, "result") || member(object, "error")) return std::nullopt;
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: no method");
  }
  if (!jsonrpc || !jsonrpc->is_string() || jsonrpc->get_string().value_unsafe() != "2.0")
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"");
  if (!method->is_string())
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: method must be a string");
  // A null params is taken as none: some clients send it for methods without any.
  auto params = member(object, "params");
  if (params && params->is_null()) params.reset();
  return dispatch(method->get_string().value_unsafe(), *id, params, inBatch);
}

JsonValue McpSession::dispatch(std::string_view method, simdjson::dom::element id,
                               std::optional<simdjson::dom::element> params, bool inBatch) {
  JsonValue idValue = toJsonValue(id);
  if (params && !params->is_object() && !params->is_array())
    return errorReply(std::move(idValue), kInvalidRequest, "Invalid Request: params must be an object");
  if (method == "initialize") {
    if (inBatch)
      return errorReply(std::move(idValue), kInvalidRequest,
                        "Invalid Request: initialize cannot be part of a batch");
    std::optional<simdjson::dom::element> requested;
    if (params && params->is_object())
      requested = member(params->get_object().value_unsafe(), "protocolVersion");
    if (!requested || !requested->is_string())
      return errorReply(std::move(idValue), kInvalidParams,
                        "Invalid params: protocolVersion must be a string");
    return successReply(std::move(idValue), initializeResult(requested->get_string().value_unsafe()));
  }
  if (method == "ping") return successReply(std::move(idValue), JsonObject{});
  if (method == "tools/list")
    return successReply(std::move(idValue), JsonObject{{"tools", toolList(version_)}});
  if (method == "tools/call") return toolsCall(idValue, params);
  return errorReply(std::move(idValue), kMethodNotFound, "Method not found: " + std::string(method));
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

JsonValue McpSession::toolsCall(const JsonValue& id, std::optional<simdjson::dom::element> params) {
  if (!params || !params->is_object())
    return errorReply(id, kInvalidParams, "Invalid params: tools/call needs a name");
  simdjson::dom::object object = params->get_object().value_unsafe();
  auto name = member(object, "name");
  if (!name || !name->is_string())
    return errorReply(id, kInvalidParams, "Invalid params: name must be a string");
  std::string_view toolName = name->get_string().value_unsafe();
  auto arguments = member(object, "arguments");
  simdjson::dom::object argumentObject;
  if (arguments && arguments->is_object()) {
    argumentObject = arguments->get_object().value_unsafe();
  } else if (arguments && !arguments->is_null()) {
    return errorReply(id, kInvalidParams, "Invalid params: arguments must be an object");
  } else {
    // No arguments: the members of an empty object.
    static simdjson::dom::parser emptyParser;
    static simdjson::dom::object empty =
        emptyParser.parse(std::string_view("{}")).get_object().value_unsafe();
    argumentObject = empty;
  }
  if (!findTool(toolName)) return errorReply(id, kInvalidParams, "Unknown tool: " + std::string(toolName));
  std::optional<ToolResult> result = tools_.call(toolName, argumentObject);
  if (!result) return errorReply(id, kInvalidParams, "Unknown tool: " + std::string(toolName));
  return successReply(id, toolResultJSON(std::move(*result), version_));
}

}  // namespace tapwright::mcp
