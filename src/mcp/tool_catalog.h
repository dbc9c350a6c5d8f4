// The tools this server offers: names, titles, descriptions written for a
// model, input and output schemas, and hints about their effects.
#pragma once

#include <span>
#include <string_view>

#include "common/json_value.h"
#include "mcp/protocol_version.h"

namespace tapwright::mcp {

struct ToolDefinition {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::string_view inputSchema;   // JSON text
  std::string_view outputSchema;  // JSON text; empty when the tool has no structured result
  bool readOnly = false;          // changes nothing on the phone or the computer
  bool idempotent = false;        // a second identical call changes nothing more
};

std::span<const ToolDefinition> toolDefinitions();
const ToolDefinition* findTool(std::string_view name);

// The `tools` array of a tools/list result, in the form of the version.
const JsonArray& toolList(ProtocolVersion version);

}  // namespace tapwright::mcp
