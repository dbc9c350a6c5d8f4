// Reading JSON-RPC messages: parsed values, their members, and the step from a
// parsed value to the helper's own JSON value type.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.h"

namespace tapwright::mcp {

// Parses one message; keeps its buffers from one message to the next.
class MessageParser {
 public:
  // `data` must be followed in memory by simdjson::SIMDJSON_PADDING readable
  // bytes. nullopt when the bytes are not one JSON value. The value stays valid
  // until the next call.
  std::optional<simdjson::dom::element> parse(const char* data, std::size_t size);

 private:
  simdjson::dom::parser parser_;
  std::string rewritten_;
};

// The member's value; when a key appears more than once the last one counts.
std::optional<simdjson::dom::element> member(simdjson::dom::object object, std::string_view name);

// The whole value, converted.
JsonValue toJsonValue(simdjson::dom::element element);

// A constant written as JSON text (a schema); throws when it is not JSON.
JsonValue parseJsonConstant(std::string_view text);

// Compact JSON text of a value, for a text content block.
std::string jsonText(const JsonValue& value);

}  // namespace tapwright::mcp
