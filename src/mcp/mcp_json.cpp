#include "mcp/mcp_json.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tapwright::mcp {
namespace {

// A message as long as an ocr call with a large image is normal; the parser's
// buffers are dropped after anything longer, so one huge message does not keep
// its memory for the rest of the session.
constexpr std::size_t kKeptParserCapacity = 64u << 20;

}  // namespace

std::optional<simdjson::dom::element> MessageParser::parse(const char* data, std::size_t size) {
  if (parser_.capacity() > kKeptParserCapacity && size < kKeptParserCapacity)
    parser_ = simdjson::dom::parser{};
  auto result = parser_.parse(data, size, false);
  if (result.error() == simdjson::NUMBER_ERROR) {
    // The fast parser refuses integers wider than 64 bits, which are valid
    // JSON: such a message is read by a second parser that keeps them as the
    // nearest 64-bit float, written back out and parsed again.
    constexpr int kMaxDepth = static_cast<int>(simdjson::DEFAULT_MAX_DEPTH);
    struct TooDeep {};
    try {
      auto limitDepth = [](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
        if (depth > kMaxDepth) throw TooDeep{};
        return true;
      };
      auto parsed = nlohmann::ordered_json::parse(data, data + size, limitDepth);
      rewritten_ = parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (...) {
      return std::nullopt;
    }
    rewritten_.reserve(rewritten_.size() + simdjson::SIMDJSON_PADDING);
    result = parser_.parse(rewritten_.data(), rewritten_.size(), false);
  }
  if (result.error()) return std::nullopt;
  return result.value_unsafe();
}

std::optional<simdjson::dom::element> member(simdjson::dom::object object, std::string_view name) {
  std::optional<simdjson::dom::element> found;
  for (auto field : object)
    if (field.key == name) found = field.value;
  return found;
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
      for (auto field : fields) setMember(object, std::string(field.key), toJsonValue(field.value));
      return object;
    }
    case element_type::INT64:
      return element.get_int64().value_unsafe();
    case element_type::UINT64:
      return element.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case element_type::BOOL:
      return element.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      return nullptr;
  }
  return nullptr;
}

JsonValue parseJsonConstant(std::string_view text) {
  simdjson::dom::parser parser;
  auto result = parser.parse(text.data(), text.size());
  if (result.error()) throw std::logic_error("not JSON: " + std::string(text));
  return toJsonValue(result.value_unsafe());
}

std::string jsonText(const JsonValue& value) {
  std::string text;
  writeJson(text, value);
  return text;
}

}  // namespace tapwright::mcp
