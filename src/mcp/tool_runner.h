// Carrying out a tools/call: the line protocol's commands through the same
// `handle` the request loop uses, and the tools made of several steps through
// the core operations, each result in the content blocks a model reads.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/json_value.h"
#include "mcp/protocol_version.h"
#include "mcp/tool_arguments.h"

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
  // `arguments` is the object of the call's arguments, if it has any.
  std::optional<ToolResult> call(std::string_view name, const std::optional<MemberValue>& arguments);

 private:
  ToolResult run(std::string_view name, const ToolArguments& arguments);
  // Runs the line-protocol command `cmd` through `handle` with a request of
  // the named arguments, read where they lie in the message; throws the
  // command's failure.
  JsonObject command(std::string_view cmd, const ToolArguments& arguments,
                     std::initializer_list<std::string_view> members = {});

  ToolResult screenshotTool(const ToolArguments& arguments);
  ToolResult ocrTool(const ToolArguments& arguments);
  ToolResult tapTextTool(const ToolArguments& arguments);
  ToolResult waitForTextTool(const ToolArguments& arguments);

  Context& context_;
};

}  // namespace tapwright::mcp
