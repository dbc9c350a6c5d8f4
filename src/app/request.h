// One parsed request line: a JSON object whose members `handle` reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "common/json_value.h"

namespace tapwright {

class Request {
 public:
  explicit Request(simdjson::dom::object object) : object_(object) {}

  // The member's value; when a key appears more than once the last one counts,
  // as it would in a dictionary built from the line.
  std::optional<simdjson::dom::element> member(std::string_view name) const;

  // The request's `id`, whatever JSON value it is; null when absent.
  JsonValue id() const;

 private:
  simdjson::dom::object object_;
};

// Converts a parsed JSON value into the helper's own value type.
JsonValue toJsonValue(simdjson::dom::element element);

// Parses request lines; keeps its buffers between lines.
class RequestParser {
 public:
  // `line` must be followed in memory by at least simdjson::SIMDJSON_PADDING
  // readable bytes. Returns nullopt when the line is not one JSON object.
  // The request stays valid until the next call.
  std::optional<Request> parse(const char* line, std::size_t length);

 private:
  std::optional<Request> parseWithWideNumbers(const char* line, std::size_t length);

  simdjson::dom::parser parser_;
  std::string rewritten_;
};

}  // namespace tapwright
