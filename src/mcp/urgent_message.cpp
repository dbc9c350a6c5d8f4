#include "mcp/urgent_message.h"

#include <array>
#include <string_view>

#include "mcp/mcp_json.h"

namespace tapwright::mcp {
namespace {

// Pings and cancellations are a few hundred bytes; a longer message is
// scanned once, by the session, and not here as well.
constexpr std::size_t kLongestUrgent = 4096;

constexpr std::array<std::string_view, 4> kNames = {"id", "method", "jsonrpc", "params"};
constexpr std::array<std::string_view, 1> kCancelNames = {"requestId"};

class Scan : public MemberSink {
 public:
  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    members.member(rawKey, keyEscaped, value);
  }
  NamedMembers members{kNames};
};

bool isId(const std::optional<MemberValue>& value) {
  return value && (value->kind() == JsonKind::String || value->kind() == JsonKind::Number);
}

bool stringIs(const std::optional<MemberValue>& value, std::string_view expected) {
  if (!value || !value->isString() || value->span().text.size() > 6 * expected.size() + 2) return false;
  std::string storage;
  return value->string(storage) == expected;
}

}  // namespace

UrgentMessage classifyMessage(const char* data, std::size_t size) {
  UrgentMessage result;
  if (size > kLongestUrgent) return result;
  Scan scan;
  JsonSpan top{};
  if (!scanJsonText(data, size, scan, top) || top.kind != JsonKind::Object) return result;
  const NamedMembers& members = scan.members;
  auto id = members["id"];
  if (isId(id)) result.id = jsonText(id->echo());
  if (!stringIs(members["jsonrpc"], "2.0")) return result;
  auto method = members["method"];
  if (isId(id) && stringIs(method, "ping")) {
    auto params = members.given("params");
    if (!params || params->kind() == JsonKind::Object) result.kind = UrgentMessage::Kind::Ping;
    return result;
  }
  if (!id && stringIs(method, "notifications/cancelled")) {
    auto params = members["params"];
    if (!params || params->kind() != JsonKind::Object) return result;
    NamedMembers fields{kCancelNames};
    readMembers(*params, fields);
    auto requestId = fields["requestId"];
    if (!isId(requestId)) return result;
    result.kind = UrgentMessage::Kind::Cancel;
    result.id = jsonText(requestId->echo());
  }
  return result;
}

std::string pingAnswer(const std::string& id) { return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})"; }

}  // namespace tapwright::mcp
