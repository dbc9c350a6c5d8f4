// The table of tools this server offers: for each, its name, title, the
// description written for a model, its input and output schemas as JSON text,
// hints about its effects, and the member of ToolRunner that carries it out.
// Adding a tool is adding one entry.
#pragma once

#include <span>
#include <string_view>

#include "common/json_value.h"
#include "mcp/protocol_version.h"
#include "mcp/tool_runner.h"

namespace tapwright::mcp {

struct ToolDefinition {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::string_view inputSchema;   // JSON text; arguments are checked against it
  std::string_view outputSchema;  // JSON text; empty when the tool has no structured result
  bool readOnly = false;          // changes nothing on the phone or the computer
  bool idempotent = false;        // a second identical call changes nothing more
  bool openWorld = false;         // acts on the phone, a world outside the computer
  ToolResult (ToolRunner::*run)(const ToolArguments&) = nullptr;
};

std::span<const ToolDefinition> toolDefinitions();
const ToolDefinition* findTool(std::string_view name);

// The `tools` array of a tools/list result, in the form of the version.
const JsonArray& toolList(ProtocolVersion version);

}  // namespace tapwright::mcp
