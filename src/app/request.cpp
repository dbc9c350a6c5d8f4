#include "app/request.h"

#include <nlohmann/json.hpp>

namespace tapwright {
namespace {

// Above this size the parser's buffers are dropped after the line, so that one
// huge request does not keep its memory for the rest of the process.
constexpr std::size_t kKeptParserCapacity = 64u << 20;

}  // namespace

std::optional<simdjson::dom::element> Request::member(std::string_view name) const {
  std::optional<simdjson::dom::element> found;
  for (auto field : object_) {
    if (field.key == name) found = field.value;
  }
  return found;
}

JsonValue Request::id() const {
  auto value = member("id");
  return value ? toJsonValue(*value) : JsonValue(nullptr);
}

JsonValue toJsonValue(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      JsonArray array;
      simdjson::dom::array items = element.get_array().value_unsafe();
      for (auto item : items) array.push_back(toJsonValue(item));
      return array;
    }
    case element_type::OBJECT: {
      JsonObject object;
      simdjson::dom::object fields = element.get_object().value_unsafe();
      for (auto field : fields)
        setMember(object, std::string(field.key), toJsonValue(field.value));
      return object;
    }
    case element_type::INT64: return element.get_int64().value_unsafe();
    case element_type::UINT64: return element.get_uint64().value_unsafe();
    case element_type::DOUBLE: return element.get_double().value_unsafe();
    case element_type::STRING: return std::string(element.get_string().value_unsafe());
    case element_type::BOOL: return element.get_bool().value_unsafe();
    case element_type::NULL_VALUE: return nullptr;
  }
  return nullptr;
}

std::optional<Request> RequestParser::parse(const char* line, std::size_t length) {
  if (parser_.capacity() > kKeptParserCapacity && length < kKeptParserCapacity) {
    parser_ = simdjson::dom::parser{};
  }
  auto result = parser_.parse(line, length, false);
  if (result.error() == simdjson::NUMBER_ERROR) return parseWithWideNumbers(line, length);
  if (result.error()) return std::nullopt;
  auto object = result.value_unsafe().get_object();
  if (object.error()) return std::nullopt;
  return Request(object.value_unsafe());
}

// The fast parser refuses integers wider than 64 bits. They are valid JSON, and
// a number member takes them as the nearest 64-bit float, so such a line is
// read by a second parser that does exactly that, written back out, and parsed
// again. Numbers that overflow a 64-bit float stay unreadable.
std::optional<Request> RequestParser::parseWithWideNumbers(const char* line, std::size_t length) {
  constexpr int kMaxDepth = static_cast<int>(simdjson::DEFAULT_MAX_DEPTH);
  struct TooDeep {};
  try {
    auto limitDepth = [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    };
    auto parsed = nlohmann::ordered_json::parse(line, line + length, limitDepth);
    rewritten_ = parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (...) {
    return std::nullopt;
  }
  rewritten_.reserve(rewritten_.size() + simdjson::SIMDJSON_PADDING);
  auto result = parser_.parse(rewritten_.data(), rewritten_.size(), false);
  if (result.error()) return std::nullopt;
  auto object = result.value_unsafe().get_object();
  if (object.error()) return std::nullopt;
  return Request(object.value_unsafe());
}

}  // namespace tapwright
