#include <gtest/gtest.h>

#include "app/request.h"

namespace tapwright {
namespace {

std::string serialized(const JsonValue& value) {
  std::string out;
  writeJson(out, value);
  return out;
}

struct Parsed {
  RequestParser parser;
  std::string buffer;
  std::optional<Request> request;
  explicit Parsed(std::string line) : buffer(std::move(line)) {
    std::size_t length = buffer.size();
    buffer.resize(length + simdjson::SIMDJSON_PADDING);
    request = parser.parse(buffer.data(), length);
  }
};

TEST(RequestParser, EchoesAnyIdUnchanged) {
  const char* ids[] = {R"(7)", R"("seven")", R"(true)", R"(null)", R"([1,{"q":[2]}])", R"({"a":[1],"b":{"c":"d\/"}})",
                       R"(-0.5)", R"(18446744073709551615)"};
  for (const char* id : ids) {
    Parsed parsed(std::string(R"({"cmd":"status","id":)") + id + "}");
    ASSERT_TRUE(parsed.request) << id;
    EXPECT_EQ(serialized(parsed.request->id()), id) << id;
  }
}

TEST(RequestParser, AbsentIdIsNull) {
  Parsed parsed(R"({"cmd":"status"})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->id(), JsonValue(nullptr));
}

TEST(RequestParser, RefusesAnythingButOneObject) {
  const char* lines[] = {"", " ", "hello world", "[1,2]", "\"text\"", "5", R"({"a":1} x)", R"({"a":1}{"b":2})",
                         "{\"a\":\"\xff\"}", R"({"a":1e400})", R"({"a":"\ud800"})", "{\"a\":\"x\x01y\"}", "{"};
  for (const char* line : lines) EXPECT_FALSE(Parsed(line).request) << line;
}

TEST(RequestParser, RefusesDeepNestingWithoutRecursingOnIt) {
  std::string deep = R"({"id":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
  EXPECT_FALSE(Parsed(deep).request);
  // A number too wide for the fast parser sends the line down the second path;
  // that path must refuse deep nesting too.
  std::string wideThenDeep = R"({"n":123456789012345678901234567890,"id":)" + std::string(1000000, '[') +
                             std::string(1000000, ']') + "}";
  EXPECT_FALSE(Parsed(wideThenDeep).request);
}

TEST(RequestParser, WideIntegersBecomeTheNearestDouble) {
  Parsed parsed(R"({"cmd":"tap","id":123456789012345678901234567890})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->id(), JsonValue(1.2345678901234568e29));
}

TEST(RequestParser, LastDuplicateKeyWins) {
  Parsed parsed(R"({"cmd":"tap","id":1,"id":2})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->id(), JsonValue(std::int64_t{2}));
}

TEST(RequestParser, KeepsNulBytesInsideStrings) {
  Parsed parsed(R"({"id":"a\u0000b"})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->id(), JsonValue(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace tapwright
