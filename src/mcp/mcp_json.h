// Reading JSON-RPC messages: each message is checked once by the same one-pass
// checker as a request line, and the server reads the few members it needs
// where they lie in the message, without building a tree of it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/json_scan.h"
#include "app/request.h"
#include "common/json_value.h"

namespace tapwright::mcp {

// Bytes that must be readable after a message given to the session.
inline constexpr std::size_t kMessagePadding = kRequestPadding;

// The members of one object whose names are among a fixed few; when a name
// appears more than once the last one counts, as in a dictionary.
class NamedMembers : public MemberSink {
 public:
  static constexpr std::size_t kMaxNames = 16;

  // `names` (at most kMaxNames) must outlive this object.
  explicit NamedMembers(std::span<const std::string_view> names) : names_(names) {}

  // The value of `name`, which must be one of the names given.
  std::optional<MemberValue> operator[](std::string_view name) const;
  // The same, unless it is null: a model often sends null for an optional
  // argument it means to leave out.
  std::optional<MemberValue> given(std::string_view name) const;

  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override;
  void clear();

 private:
  std::span<const std::string_view> names_;
  std::array<std::optional<JsonSpan>, kMaxNames> values_;
  std::string keyStorage_;
};

// A checked object's members among `names`, found by one walk over it.
void readMembers(const MemberValue& object, NamedMembers& into);

// A JSON string's text (escapes resolved) or nullopt for any other value.
std::optional<std::string> stringOf(const std::optional<MemberValue>& value);

// A constant written as JSON text (a schema), in compact form; throws when it
// is not JSON.
JsonValue parseJsonConstant(std::string_view text);

// Compact JSON text of a value, for a text content block.
std::string jsonText(const JsonValue& value);

}  // namespace tapwright::mcp
