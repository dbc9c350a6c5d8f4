#include "mcp/tool_arguments.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/helper_error.h"
#include "mcp/mcp_json.h"

namespace tapwright::mcp {

std::optional<simdjson::dom::element> given(simdjson::dom::object arguments, std::string_view name) {
  auto value = member(arguments, name);
  if (value && value->is_null()) return std::nullopt;
  return value;
}

std::string_view text(simdjson::dom::object arguments, std::string_view name) {
  auto value = member(arguments, name);
  if (value && value->is_string()) return value->get_string().value_unsafe();
  throw HelperError("Missing \"" + std::string(name) + "\".");
}

bool flag(simdjson::dom::object arguments, std::string_view name, bool fallback) {
  auto value = given(arguments, name);
  if (!value) return fallback;
  if (value->is_bool()) return value->get_bool().value_unsafe();
  throw HelperError("\"" + std::string(name) + "\" must be true or false.");
}

std::int64_t wholeNumber(simdjson::dom::object arguments, std::string_view name, std::int64_t fallback) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  auto value = given(arguments, name);
  if (!value) return fallback;
  using simdjson::dom::element_type;
  switch (value->type()) {
    case element_type::INT64:
      return value->get_int64().value_unsafe();
    case element_type::UINT64:
      return kMax;  // above the int64 range
    case element_type::DOUBLE: {
      double number = value->get_double().value_unsafe();
      if (!std::isfinite(number) || number != std::trunc(number)) break;
      if (number >= 9.2233720368547758e18) return kMax;
      if (number <= -9.2233720368547758e18) return kMin;
      return static_cast<std::int64_t>(number);
    }
    default:
      break;
  }
  throw HelperError("\"" + std::string(name) + "\" must be a whole number.");
}

double acceptedNumber(simdjson::dom::object arguments, std::string_view name) {
  auto value = member(arguments, name);
  if (!value) return 0;
  using simdjson::dom::element_type;
  switch (value->type()) {
    case element_type::INT64:
      return static_cast<double>(value->get_int64().value_unsafe());
    case element_type::UINT64:
      return static_cast<double>(value->get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return value->get_double().value_unsafe();
    default:
      return 0;
  }
}

}  // namespace tapwright::mcp
