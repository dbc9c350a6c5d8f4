#include "mcp/tool_arguments.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/helper_error.h"

namespace tapwright::mcp {
namespace {

bool isIntegerText(std::string_view number) { return number.find_first_of(".eE") == std::string_view::npos; }

}  // namespace

std::string text(const ToolArguments& arguments, std::string_view name) {
  if (auto value = stringOf(arguments[name])) return *value;
  throw HelperError("Missing \"" + std::string(name) + "\".");
}

bool flag(const ToolArguments& arguments, std::string_view name, bool fallback) {
  auto value = arguments.given(name);
  if (!value) return fallback;
  if (value->kind() == JsonKind::Boolean) return value->span().text == "true";
  throw HelperError("\"" + std::string(name) + "\" must be true or false.");
}

std::int64_t wholeNumber(const ToolArguments& arguments, std::string_view name, std::int64_t fallback) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  auto value = arguments.given(name);
  if (!value) return fallback;
  if (value->kind() == JsonKind::Number) {
    const std::string_view digits = value->span().text;
    if (isIntegerText(digits)) {
      // Exact within the 64-bit range, clamped outside it, of any width.
      std::int64_t whole = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
      if (error == std::errc::result_out_of_range) return digits.front() == '-' ? kMin : kMax;
      return whole;
    }
    std::optional<double> number = value->number();
    if (number && *number == std::trunc(*number)) {
      if (*number >= 9.2233720368547758e18) return kMax;
      if (*number <= -9.2233720368547758e18) return kMin;
      return static_cast<std::int64_t>(*number);
    }
  }
  throw HelperError("\"" + std::string(name) + "\" must be a whole number.");
}

double acceptedNumber(const ToolArguments& arguments, std::string_view name) {
  auto value = arguments[name];
  if (!value) return 0;
  return value->number().value_or(0);
}

}  // namespace tapwright::mcp
