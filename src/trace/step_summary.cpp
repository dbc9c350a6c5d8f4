/*
 * Turns a request and its reply, both JSON text, into the fields of a step's record. The request
 * is parsed, its command read, and its typed texts replaced by their length unless they are to be
 * recorded. The reply first has an untypeable character cut out as plain text and is then parsed
 * for success and error. The mcp flag chooses between the two message shapes throughout.
 */
#include "trace/step_summary.h"

#include <nlohmann/json.hpp>

#include "trace/trace_text.h"

namespace tapwright {
namespace {

// Members keep their order, so a request with its typed text taken out reads
// as it was sent.
using json = nlohmann::ordered_json;

std::string notRecorded(std::size_t characters) {
  return "<" + std::to_string(characters) + " characters, not recorded>";
}

// Replaces the string of every member named "text" below `value`, except the
// one at `spared`. Returns whether anything changed.
bool hideTexts(json& value, const json* spared) {
  bool changed = false;
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      // Compared by address, so just the one label that sparedText found is kept, and an equal
      // text elsewhere in the message is still replaced.
      if (key == "text" && member.is_string() && &member != spared) {
        member = notRecorded(typedCharacters(member.get_ref<const std::string&>()));
        changed = true;
      } else {
        // The call stands first so that || cannot skip it once changed is true; the other way
        // round, later members would keep their text.
        changed = hideTexts(member, spared) || changed;
      }
    }
  } else if (value.is_array()) {
    for (json& element : value) changed = hideTexts(element, spared) || changed;
  }
  return changed;
}

// Gives null both for a missing member and for a value that is not an object, so lookups can be
// chained through a message of unexpected shape.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::string stringOf(const json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string commandOf(const json& request, bool mcp) {
  if (!mcp) return stringOf(member(request, "cmd"));
  std::string method = stringOf(member(request, "method"));
  if (method == "tools/call") {
    if (const json* params = member(request, "params")) return stringOf(member(*params, "name"));
  }
  return method;
}

// The label tap_text and wait_for_text look for is on the screen, not typed.
const json* sparedText(const json& request, bool mcp) {
  if (!mcp) return nullptr;
  const json* params = member(request, "params");
  if (!params) return nullptr;
  std::string tool = stringOf(member(*params, "name"));
  if (tool != "tap_text" && tool != "wait_for_text") return nullptr;
  const json* arguments = member(*params, "arguments");
  return arguments ? member(*arguments, "text") : nullptr;
}

// A failure of typing quotes the character it could not type.
std::string withoutTypedCharacter(std::string text) {
  static constexpr std::string_view kBefore = R"(The character \")";
  static constexpr std::string_view kAfter = R"(\" could not be typed)";
  std::size_t at = 0;
  // The patterns contain backslashes because this runs on JSON text that is not parsed yet. With q
  // as the character, \"q\" becomes \"<not recorded>\". The search goes on from the replacement,
  // so several such messages in one reply are all handled.
  while ((at = text.find(kBefore, at)) != std::string::npos) {
    std::size_t start = at + kBefore.size();
    std::size_t end = text.find(kAfter, start);
    if (end == std::string::npos) break;
    text.replace(start, end - start, "<not recorded>");
    at = start;
  }
  return text;
}

// Leaves ok unset when the reply does not tell. For MCP an error member means failure, and a
// result counts as success unless its isError is the boolean true.
void readOutcome(const json& reply, bool mcp, StepSummary& summary) {
  if (!reply.is_object()) return;
  if (!mcp) {
    if (const json* ok = member(reply, "ok"); ok && ok->is_boolean()) summary.ok = ok->get<bool>();
    if (summary.ok == false) summary.error = stringOf(member(reply, "error"));
    return;
  }
  if (const json* error = member(reply, "error")) {
    summary.ok = false;
    summary.error = stringOf(member(*error, "message"));
    return;
  }
  const json* result = member(reply, "result");
  if (!result) return;
  const json* isError = member(*result, "isError");
  summary.ok = !(isError && isError->is_boolean() && isError->get<bool>());
  if (*summary.ok) return;
  if (const json* content = member(*result, "content"); content && content->is_array()) {
    // The first block with a non-empty text supplies the error.
    for (const json& block : *content) {
      std::string text = stringOf(member(block, "text"));
      if (!text.empty()) {
        summary.error = text;
        break;
      }
    }
  }
}

}  // namespace

StepSummary summariseStep(std::string_view request, std::optional<std::string_view> reply, bool mcp,
                          bool recordText) {
  StepSummary summary;
  json parsed = json::parse(request, nullptr, false);
  if (parsed.is_discarded()) {
    summary.request = recordText
                          ? std::string(request)
                          : "<" + std::to_string(request.size()) + " bytes that are not JSON, not recorded>";
  } else {
    summary.command = commandOf(parsed, mcp);
    // The request is written out anew just when a text was replaced; otherwise its own bytes are
    // kept, spacing included.
    if (!recordText && hideTexts(parsed, sparedText(parsed, mcp)))
      summary.request = parsed.dump(-1, ' ', false, json::error_handler_t::replace);
    else
      summary.request = std::string(request);
  }
  if (reply) {
    summary.reply = recordText ? std::string(*reply) : withoutTypedCharacter(std::string(*reply));
    // Parsed after the typed character was taken out, so summary.error lacks it as well.
    json parsedReply = json::parse(*summary.reply, nullptr, false);
    if (!parsedReply.is_discarded()) readOutcome(parsedReply, mcp, summary);
  }
  return summary;
}

}  // namespace tapwright
