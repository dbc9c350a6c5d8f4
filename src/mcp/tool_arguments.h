// Reading the arguments that only the MCP tools have (with_text, occurrence,
// exact, timeout_ms, and the text of tap_text and wait_for_text). The line
// protocol's own arguments are read by `handle`, with its messages.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tapwright::mcp {

// Thrown when tools/call names no tool; the session answers it with a
// protocol error, not a tool result.
struct UnknownTool {};

// The argument, unless it is absent or null: a model often sends null for an
// optional argument it means to leave out.
std::optional<simdjson::dom::element> given(simdjson::dom::object arguments, std::string_view name);

// A string, the empty one included; otherwise "Missing \"<name>\".".
std::string_view text(simdjson::dom::object arguments, std::string_view name);

// true or false; the fallback when not given; otherwise
// "\"<name>\" must be true or false.".
bool flag(simdjson::dom::object arguments, std::string_view name, bool fallback);

// A JSON number without a fraction (2 and 2.0 alike), clamped to the 64-bit
// range; the fallback when not given; otherwise
// "\"<name>\" must be a whole number.".
std::int64_t wholeNumber(simdjson::dom::object arguments, std::string_view name, std::int64_t fallback);

// A number argument that `handle` has already accepted.
double acceptedNumber(simdjson::dom::object arguments, std::string_view name);

}  // namespace tapwright::mcp
