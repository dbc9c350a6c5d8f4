// The readers of request members, each with its own message.
#pragma once

#include <string>
#include <string_view>

#include "app/request.h"
#include "platform/platform.h"

namespace tapwright {

// A JSON number, integral or fractional, as a 64-bit float; otherwise (absent,
// null, a string even of digits, a boolean, an array, an object) a HelperError
// "Missing number \"<name>\".".
double number(const Request& request, std::string_view name);

// The `ms` member when it is a JSON number; otherwise, silently, the default.
double optionalMilliseconds(const Request& request, double fallback);

// Any JSON string, the empty one included; otherwise "Missing \"<name>\".".
std::string textMember(const Request& request, std::string_view name);

// `png`: a JSON string holding base64; otherwise "Missing \"png\".".
Bytes imageMember(const Request& request);

}  // namespace tapwright
