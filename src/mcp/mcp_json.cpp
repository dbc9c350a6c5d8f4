#include "mcp/mcp_json.h"

#include <stdexcept>

#include "common/json_text.h"

namespace tapwright::mcp {
namespace {

// Names the server reads are short; a longer key cannot be one, even with escapes.
constexpr std::size_t kLongestName = 16 * 6;

// Hears nothing: for checking a constant.
class NoMembers : public MemberSink {
 public:
  void member(std::string_view, bool, const JsonSpan&) override {}
};

}  // namespace

std::optional<MemberValue> NamedMembers::operator[](std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      if (!values_[i]) return std::nullopt;
      return MemberValue(*values_[i]);
    }
  }
  throw std::logic_error("not a member name asked for: " + std::string(name));
}

std::optional<MemberValue> NamedMembers::given(std::string_view name) const {
  auto value = (*this)[name];
  if (value && value->kind() == JsonKind::Null) return std::nullopt;
  return value;
}

void NamedMembers::member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) {
  if (rawKey.size() > kLongestName) return;
  std::string_view key = rawKey;
  if (keyEscaped) {
    keyStorage_.clear();
    appendDecodedString(keyStorage_, rawKey);
    key = keyStorage_;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == key) {
      values_[i] = value;
      return;
    }
  }
}

void NamedMembers::clear() { values_.fill(std::nullopt); }

void readMembers(const MemberValue& object, NamedMembers& into) { forEachMember(object.span().text, into); }

std::optional<std::string> stringOf(const std::optional<MemberValue>& value) {
  if (!value || !value->isString()) return std::nullopt;
  std::string storage;
  return std::string(value->string(storage));
}

JsonValue parseJsonConstant(std::string_view text) {
  std::string padded(text);
  padded.append(kScanPadding, ' ');
  NoMembers sink;
  JsonSpan top{};
  if (!scanJsonText(padded.data(), text.size(), sink, top)) throw std::logic_error("not JSON: " + padded);
  RawJson raw;
  appendCompactJson(raw.text, top.text);
  return raw;
}

std::string jsonText(const JsonValue& value) {
  std::string text;
  writeJson(text, value);
  return text;
}

}  // namespace tapwright::mcp
