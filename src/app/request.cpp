#include "app/request.h"

#include <stdexcept>

#include "common/json_text.h"

namespace tapwright {
namespace {

// A key as its text, escapes resolved (rare in keys: only then is it copied).
std::string_view keyText(std::string_view rawKey, bool escaped, std::string& storage) {
  if (!escaped) return rawKey;
  storage.clear();
  appendDecodedString(storage, rawKey);
  return storage;
}

// Keeps the last value of each known member.
class KnownMembers : public MemberSink {
 public:
  explicit KnownMembers(std::array<std::optional<JsonSpan>, Request::kKnownMembers.size()>& slots)
      : slots_(slots) {}

  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    // Known names are short; a longer key cannot be one, even with escapes.
    if (rawKey.size() > 6 * 4) return;
    std::string_view key = keyText(rawKey, keyEscaped, storage_);
    for (std::size_t i = 0; i < Request::kKnownMembers.size(); ++i) {
      if (Request::kKnownMembers[i] == key) {
        slots_[i] = value;
        return;
      }
    }
  }

 private:
  std::array<std::optional<JsonSpan>, Request::kKnownMembers.size()>& slots_;
  std::string storage_;
};

// Keeps the last value of one member of any name.
class OneMember : public MemberSink {
 public:
  explicit OneMember(std::string_view name) : name_(name) {}

  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    if (keyText(rawKey, keyEscaped, storage_) == name_) found = value;
  }

  std::optional<JsonSpan> found;

 private:
  std::string_view name_;
  std::string storage_;
};

}  // namespace

std::optional<double> MemberValue::number() const {
  if (span_.kind != JsonKind::Number) return std::nullopt;
  return numberValue(span_.text);
}

std::string_view MemberValue::string(std::string& storage) const {
  std::string_view raw = span_.text.substr(1, span_.text.size() - 2);
  if (!span_.escaped) return raw;
  storage.clear();
  appendDecodedString(storage, raw);
  return storage;
}

JsonValue MemberValue::echo() const { return EchoedJson{span_.text}; }

void Request::setKnownMember(std::string_view name, const JsonSpan& value) {
  for (std::size_t i = 0; i < kKnownMembers.size(); ++i) {
    if (kKnownMembers[i] == name) {
      known_[i] = value;
      return;
    }
  }
  throw std::logic_error("not a known request member: " + std::string(name));
}

std::optional<MemberValue> Request::member(std::string_view name) const {
  for (std::size_t i = 0; i < kKnownMembers.size(); ++i) {
    if (kKnownMembers[i] == name) {
      if (!known_[i]) return std::nullopt;
      return MemberValue(*known_[i]);
    }
  }
  if (line_.empty()) return std::nullopt;  // made of known members only
  OneMember sink(name);
  scanRequestLine(line_.data(), line_.size(), sink);  // checked once already
  if (!sink.found) return std::nullopt;
  return MemberValue(*sink.found);
}

JsonValue Request::id() const {
  auto value = member("id");
  return value ? value->echo() : JsonValue(nullptr);
}

std::optional<Request> RequestParser::parse(const char* line, std::size_t length) {
  Request request;
  request.line_ = std::string_view(line, length);
  KnownMembers sink(request.known_);
  if (!scanRequestLine(line, length, sink)) return std::nullopt;
  return request;
}

}  // namespace tapwright
