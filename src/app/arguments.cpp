#include "app/arguments.h"

#include <string>

#include "app/base64.h"
#include "common/helper_error.h"

namespace tapwright {
namespace {

std::optional<double> asNumber(const std::optional<simdjson::dom::element>& value) {
  if (!value) return std::nullopt;
  using simdjson::dom::element_type;
  switch (value->type()) {
    case element_type::INT64: return static_cast<double>(value->get_int64().value_unsafe());
    case element_type::UINT64: return static_cast<double>(value->get_uint64().value_unsafe());
    case element_type::DOUBLE: return value->get_double().value_unsafe();
    default: return std::nullopt;
  }
}

}  // namespace

double number(const Request& request, std::string_view name) {
  if (auto value = asNumber(request.member(name))) return *value;
  throw HelperError("Missing number \"" + std::string(name) + "\".");
}

double optionalMilliseconds(const Request& request, double fallback) {
  return asNumber(request.member("ms")).value_or(fallback);
}

std::string_view textMember(const Request& request, std::string_view name) {
  auto value = request.member(name);
  if (value && value->is_string()) return value->get_string().value_unsafe();
  throw HelperError("Missing \"" + std::string(name) + "\".");
}

Bytes imageMember(const Request& request) {
  auto value = request.member("png");
  if (value && value->is_string()) {
    if (auto bytes = decodeBase64(value->get_string().value_unsafe())) return std::move(*bytes);
  }
  throw HelperError("Missing \"png\".");
}

}  // namespace tapwright
