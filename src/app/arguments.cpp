#include "app/arguments.h"

#include <string>

#include "app/base64.h"
#include "common/helper_error.h"

namespace tapwright {
namespace {

std::optional<double> asNumber(const std::optional<MemberValue>& value) {
  if (!value) return std::nullopt;
  return value->number();
}

}  // namespace

double number(const Request& request, std::string_view name) {
  if (auto value = asNumber(request.member(name))) return *value;
  throw HelperError("Missing number \"" + std::string(name) + "\".");
}

double optionalMilliseconds(const Request& request, double fallback) {
  return asNumber(request.member("ms")).value_or(fallback);
}

std::string textMember(const Request& request, std::string_view name) {
  auto value = request.member(name);
  if (value && value->isString()) {
    std::string storage;
    return std::string(value->string(storage));
  }
  throw HelperError("Missing \"" + std::string(name) + "\".");
}

Bytes imageMember(const Request& request) {
  auto value = request.member("png");
  if (value && value->isString()) {
    std::string storage;  // only for text with escapes, such as "\/"
    if (auto bytes = decodeBase64(value->string(storage))) return std::move(*bytes);
  }
  throw HelperError("Missing \"png\".");
}

}  // namespace tapwright
