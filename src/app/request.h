// One request line, checked to be one JSON object, whose members `handle`
// reads where they lie in the line: nothing of the line is copied or built
// into a tree, so a line of any shape costs little more memory than itself.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/json_scan.h"
#include "common/json_value.h"

namespace tapwright {

// Bytes that must be readable after a line given to RequestParser::parse.
constexpr std::size_t kRequestPadding = 64;
static_assert(kRequestPadding >= kScanPadding);

// One member's value, a view into the line.
class MemberValue {
 public:
  explicit MemberValue(const JsonSpan& span) : span_(span) {}

  const JsonSpan& span() const { return span_; }
  JsonKind kind() const { return span_.kind; }
  bool isString() const { return span_.kind == JsonKind::String; }

  // A JSON number as the nearest 64-bit float; nullopt for anything else (and
  // for an integer too wide for a 64-bit float).
  std::optional<double> number() const;

  // A JSON string's text, escapes resolved: a view into the line when it has
  // no escapes, else into `storage`. Only for strings.
  std::string_view string(std::string& storage) const;

  // The value to echo in a reply, written as compact JSON straight from the
  // line (integers of any width digit for digit): valid as long as the line.
  JsonValue echo() const;

 private:
  JsonSpan span_;
};

class Request {
 public:
  // A request made of members found elsewhere (the arguments of a tool call),
  // none yet: it has only the known members set on it, and refers to their text.
  Request() = default;
  // Sets a known member; `name` must be one of kKnownMembers.
  void setKnownMember(std::string_view name, const JsonSpan& value);

  // The member's value; when a key appears more than once the last one counts,
  // as it would in a dictionary built from the line.
  std::optional<MemberValue> member(std::string_view name) const;

  // The request's `id`, whatever JSON value it is; null when absent.
  JsonValue id() const;

  // The members the commands read, found while the line is checked; any other
  // name is looked up by reading the line again.
  static constexpr std::array<std::string_view, 12> kKnownMembers = {"id", "cmd", "x",  "y",   "x1",   "y1",
                                                                     "x2", "y2",  "ms", "png", "text", "key"};

 private:
  friend class RequestParser;
  std::string_view line_;
  std::array<std::optional<JsonSpan>, kKnownMembers.size()> known_;
};

// Parses request lines.
class RequestParser {
 public:
  // `line` must be followed in memory by kRequestPadding readable bytes.
  // Returns nullopt when the line is not one JSON object. The request refers
  // to the line and is valid as long as the line is.
  std::optional<Request> parse(const char* line, std::size_t length);
};

}  // namespace tapwright
