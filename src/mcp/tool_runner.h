// Carrying out a tools/call: the line protocol's commands through the same
// `handle` the request loop uses, and the tools made of several steps through
// the core operations, each result in the content blocks a model reads.
#pragma once

#include <simdjson.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app/request.h"
#include "common/context.h"
#include "common/json_value.h"
#include "mcp/protocol_version.h"

namespace tapwright::mcp {

struct ToolResult {
  JsonArray content;
  std::optional<JsonObject> structured;
  bool isError = false;
};

// The result object of tools/call in the form of the version: structured
// content only where the version has it.
JsonObject toolResultJSON(ToolResult result, ProtocolVersion version);

class ToolRunner {
 public:
  explicit ToolRunner(Context& context) : context_(context) {}

  // The tool's result; a failure of the command is a result with isError and
  // the failure's message as its text. nullopt when no tool has that name.
  std::optional<ToolResult> call(std::string_view name, simdjson::dom::object arguments);

 private:
  ToolResult run(std::string_view name, simdjson::dom::object arguments);
  // Runs the line-protocol command `cmd` through `handle` with the named
  // arguments copied into its request; throws the command's failure.
  JsonObject command(std::string_view cmd, simdjson::dom::object arguments,
                     std::initializer_list<std::string_view> members = {});

  ToolResult screenshotTool(simdjson::dom::object arguments);
  ToolResult ocrTool(simdjson::dom::object arguments);
  ToolResult tapTextTool(simdjson::dom::object arguments);
  ToolResult waitForTextTool(simdjson::dom::object arguments);

  Context& context_;
  RequestParser requestParser_;
  std::string requestText_;
};

}  // namespace tapwright::mcp
