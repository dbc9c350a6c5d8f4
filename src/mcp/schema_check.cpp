#include "mcp/schema_check.h"

#include <simdjson.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "app/base64.h"
#include "app/json_scan.h"
#include "common/json_text.h"

namespace tapwright::mcp {
namespace {

// Every member of an object, in order, with keys decoded.
class AllMembers : public MemberSink {
 public:
  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    std::string key;
    if (keyEscaped) {
      appendDecodedString(key, rawKey);
    } else {
      key.assign(rawKey);
    }
    members.emplace_back(std::move(key), value);
  }
  std::vector<std::pair<std::string, JsonSpan>> members;
};

// A schema's parsed form, kept for the life of the process: the schemas are
// the table's constants.
const simdjson::dom::element& parsedSchema(std::string_view schema) {
  static std::mutex mutex;
  static std::map<std::string_view, std::pair<std::unique_ptr<simdjson::dom::parser>, simdjson::dom::element>>
      parsed;
  std::lock_guard lock(mutex);
  auto found = parsed.find(schema);
  if (found == parsed.end()) {
    auto parser = std::make_unique<simdjson::dom::parser>();
    simdjson::dom::element root = parser->parse(schema.data(), schema.size()).value();
    found = parsed.emplace(schema, std::make_pair(std::move(parser), root)).first;
  }
  return found->second.second;
}

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string number(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  return std::to_string(value);
}

std::optional<double> bound(const simdjson::dom::element& property, const char* key) {
  double value = 0;
  if (property[key].get(value) == simdjson::SUCCESS) return value;
  std::int64_t whole = 0;
  if (property[key].get(whole) == simdjson::SUCCESS) return static_cast<double>(whole);
  return std::nullopt;
}

std::string quote(std::string_view name) { return "\"" + quotedText(name) + "\""; }

// The fault of one given value against its property's schema, or nullopt.
std::optional<std::string> valueFault(const std::string& name, const MemberValue& value,
                                      const simdjson::dom::element& property) {
  std::string_view type;
  if (property["type"].get(type) != simdjson::SUCCESS) type = "";
  const std::string named = quote(name);
  if (type == "string") {
    if (!value.isString()) return named + " must be a string.";
    std::string storage;
    std::string_view text = value.string(storage);
    std::int64_t limit = 0;
    if (property["minLength"].get(limit) == simdjson::SUCCESS && codePoints(text) < std::size_t(limit))
      return limit == 1 ? named + " is empty." : named + " must have at least " + std::to_string(limit) + " characters.";
    if (property["maxLength"].get(limit) == simdjson::SUCCESS && codePoints(text) > std::size_t(limit))
      return named + " has " + std::to_string(codePoints(text)) + " characters; one call takes at most " +
             std::to_string(limit) + ".";
    std::string_view encoding;
    if (property["contentEncoding"].get(encoding) == simdjson::SUCCESS && encoding == "base64" &&
        !decodeBase64(text))
      return named + " is not valid base64.";
    simdjson::dom::array choices;
    if (property["enum"].get(choices) == simdjson::SUCCESS) {
      std::string list;
      bool listed = false;
      for (simdjson::dom::element choice : choices) {
        std::string_view option;
        if (choice.get(option) != simdjson::SUCCESS) continue;
        if (option == text) listed = true;
        list += (list.empty() ? "\"" : ", \"") + std::string(option) + "\"";
      }
      if (!listed) return named + " must be one of " + list + ".";
    }
    return std::nullopt;
  }
  if (type == "boolean") {
    if (value.kind() != JsonKind::Boolean) return named + " must be true or false.";
    return std::nullopt;
  }
  if (type == "number" || type == "integer") {
    std::optional<double> number = value.kind() == JsonKind::Number ? value.number() : std::nullopt;
    if (type == "integer" && (!number || *number != std::trunc(*number)))
      return named + " must be a whole number.";
    if (!number) return named + " must be a number.";
    auto low = bound(property, "minimum"), high = bound(property, "maximum");
    if ((low && *number < *low) || (high && *number > *high)) {
      if (low && high) return named + " must be from " + mcp::number(*low) + " to " + mcp::number(*high) + ".";
      if (low) return named + " must be at least " + mcp::number(*low) + ".";
      return named + " must be at most " + mcp::number(*high) + ".";
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == kQuotedTextLimit) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
  }
  return std::string(text);
}

std::string boundMessage(std::string message, const std::vector<std::string>& callerTexts) {
  for (const std::string& text : callerTexts) {
    std::string cut = quotedText(text);
    if (cut.size() >= text.size()) continue;
    for (std::size_t at = message.find(text); at != std::string::npos; at = message.find(text, at + cut.size()))
      message.replace(at, text.size(), cut);
  }
  return message;
}

std::vector<std::string> argumentFaults(std::string_view schema, const std::optional<MemberValue>& arguments) {
  const simdjson::dom::element& root = parsedSchema(schema);
  simdjson::dom::object properties;
  if (root["properties"].get(properties) != simdjson::SUCCESS) properties = {};
  AllMembers given;
  if (arguments) forEachMember(arguments->span().text, given);
  std::vector<std::string> faults;
  for (const auto& [name, span] : given.members) {
    simdjson::dom::element property;
    if (properties.at_key(name).get(property) != simdjson::SUCCESS) {
      faults.push_back("Unknown argument " + quote(name) + ".");
      continue;
    }
    if (span.kind == JsonKind::Null) continue;
    if (auto fault = valueFault(name, MemberValue(span), property)) faults.push_back(std::move(*fault));
  }
  simdjson::dom::array required;
  if (root["required"].get(required) == simdjson::SUCCESS) {
    for (simdjson::dom::element entry : required) {
      std::string_view name;
      if (entry.get(name) != simdjson::SUCCESS) continue;
      bool present = false;
      for (const auto& [key, span] : given.members) present |= key == name && span.kind != JsonKind::Null;
      if (present) continue;
      std::string_view type;
      if (properties[name]["type"].get(type) != simdjson::SUCCESS) type = "";
      faults.push_back(type == "number" || type == "integer" ? "Missing number " + quote(name) + "."
                                                              : "Missing " + quote(name) + ".");
    }
  }
  return faults;
}

std::vector<std::string> argumentTexts(const std::optional<MemberValue>& arguments) {
  std::vector<std::string> texts;
  if (!arguments) return texts;
  AllMembers given;
  forEachMember(arguments->span().text, given);
  for (const auto& [name, span] : given.members) {
    texts.push_back(name);
    if (span.kind != JsonKind::String) continue;
    std::string storage;
    texts.emplace_back(MemberValue(span).string(storage));
  }
  return texts;
}

}  // namespace tapwright::mcp
