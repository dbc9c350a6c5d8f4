// Checking a tool's arguments against its input schema, the same JSON text
// that tools/list shows: every member must be a property of the schema, of
// its type, within its bounds, and every required one present. One sentence
// per fault, naming the argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/mcp_json.h"

namespace tapwright::mcp {

// The most characters of a caller's text that a message quotes; a longer
// one is cut there and ends in "…".
inline constexpr std::size_t kQuotedTextLimit = 100;

// `text` as a message may quote it: at most kQuotedTextLimit code points, then "…".
std::string quotedText(std::string_view text);

// In `message`, every caller's text longer than the limit is cut to it.
std::string boundMessage(std::string message, const std::vector<std::string>& callerTexts);

// The faults of `arguments` (an object, or none) against `schema` (JSON text
// of an object schema of simple properties), each one sentence; empty when
// there are none. A null argument counts as left out.
std::vector<std::string> argumentFaults(std::string_view schema, const std::optional<MemberValue>& arguments);

// The strings among the arguments, decoded: the caller's texts a message may quote.
std::vector<std::string> argumentTexts(const std::optional<MemberValue>& arguments);

}  // namespace tapwright::mcp
