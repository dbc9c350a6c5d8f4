// Reading the arguments of a tool call once they have been checked against
// the tool's schema (mcp/schema_check.h); the readers' own messages remain
// for a value the schema lets through.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mcp/mcp_json.h"

namespace tapwright::mcp {

// Thrown when tools/call names no tool; the session answers it with a
// protocol error, not a tool result.
struct UnknownTool {};

// Every argument name a tool reads.
inline constexpr std::array<std::string_view, 16> kArgumentNames = {
    "x",   "y",    "x1",  "y1",        "x2",         "y2",    "ms",         "max_side",
    "png", "text", "key", "with_text", "occurrence", "exact", "timeout_ms", "format"};

// The arguments of one tools/call, as found in its message.
class ToolArguments : public NamedMembers {
 public:
  ToolArguments() : NamedMembers(kArgumentNames) {}
};

// A string, the empty one included; otherwise "Missing \"<name>\".".
std::string text(const ToolArguments& arguments, std::string_view name);

// true or false; the fallback when not given; otherwise
// "\"<name>\" must be true or false.".
bool flag(const ToolArguments& arguments, std::string_view name, bool fallback);

// A JSON number without a fraction (2 and 2.0 alike), clamped to the 64-bit
// range; the fallback when not given; otherwise
// "\"<name>\" must be a whole number.".
std::int64_t wholeNumber(const ToolArguments& arguments, std::string_view name, std::int64_t fallback);

// A number argument that `handle` has already accepted.
double acceptedNumber(const ToolArguments& arguments, std::string_view name);

}  // namespace tapwright::mcp
