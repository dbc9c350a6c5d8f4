// The JSON values the helper builds: result objects, replies and the echoed id.
// Objects keep their members in insertion order; keys are not sorted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tapwright {

struct JsonValue;

// A value already in compact JSON text, written as it is: an echoed `id`, which
// can be as large as its request line and is kept as its text rather than as
// one JsonValue per element.
struct RawJson {
  std::string text;
  friend bool operator==(const RawJson&, const RawJson&) = default;
};

// A value of the request, echoed straight from the request's own text (checked
// JSON, in any spacing), which must outlive the value: written in compact
// form, it costs no copy before the reply line itself.
struct EchoedJson {
  std::string_view text;
  friend bool operator==(const EchoedJson& a, const EchoedJson& b) { return a.text == b.text; }
};

using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

struct JsonValue {
  // float is kept apart from double so a single-precision value (a recognition
  // confidence) is written with the digits of a float, not of its widened double.
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, float, std::string,
                               JsonArray, JsonObject, RawJson, EchoedJson>;
  Storage value;

  JsonValue() : value(nullptr) {}
  JsonValue(std::nullptr_t) : value(nullptr) {}
  JsonValue(bool b) : value(b) {}
  JsonValue(int i) : value(std::int64_t{i}) {}
  JsonValue(std::int64_t i) : value(i) {}
  JsonValue(std::uint64_t u) : value(u) {}
  JsonValue(double d) : value(d) {}
  JsonValue(float f) : value(f) {}
  JsonValue(const char* s) : value(std::string(s)) {}
  JsonValue(std::string s) : value(std::move(s)) {}
  JsonValue(JsonArray a) : value(std::move(a)) {}
  JsonValue(JsonObject o) : value(std::move(o)) {}
  JsonValue(RawJson r) : value(std::move(r)) {}
  JsonValue(EchoedJson e) : value(e) {}

  friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

// Sets `key` in the object, replacing a member of the same name in place.
void setMember(JsonObject& object, std::string key, JsonValue value);

// Appends the compact JSON text of `value` to `out`. Every "/" is written as
// "\/", control characters are escaped, and byte sequences that are not valid
// UTF-8 are replaced by U+FFFD so that every reply can still be written.
void writeJson(std::string& out, const JsonValue& value);
void writeJson(std::string& out, const JsonObject& object);

}  // namespace tapwright
