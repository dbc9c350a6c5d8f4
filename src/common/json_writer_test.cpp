#include <gtest/gtest.h>

#include "common/json_value.h"

namespace tapwright {
namespace {

std::string written(const JsonValue& value) {
  std::string out;
  writeJson(out, value);
  return out;
}

TEST(JsonWriter, WritesCompactObjectsInInsertionOrder) {
  JsonObject object{{"b", 1}, {"a", JsonArray{true, false, nullptr}}, {"c", JsonObject{}}};
  EXPECT_EQ(written(object), R"({"b":1,"a":[true,false,null],"c":{}})");
}

TEST(JsonWriter, EscapesSlashQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(written("a/b\"c\\d\n\r\t\b\f"), R"("a\/b\"c\\d\n\r\t\b\f")");
  EXPECT_EQ(written(std::string("x\x01y\0z", 5)), R"("x\u0001y\u0000z")");
}

TEST(JsonWriter, KeepsValidUtf8AndReplacesInvalidBytes) {
  EXPECT_EQ(written("caf\xC3\xA9 \xF0\x9F\x91\x8D"), "\"caf\xC3\xA9 \xF0\x9F\x91\x8D\"");
  // A lone continuation byte, a truncated sequence, an overlong form, a surrogate.
  EXPECT_EQ(written("a\x80" "b"), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(written("a\xE2\x82"), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(written("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(written("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriter, WritesNumbersThatReadBackTheSame) {
  EXPECT_EQ(written(402.0), "402");
  EXPECT_EQ(written(1.498136645962733), "1.498136645962733");
  EXPECT_EQ(written(0.3f), "0.3");  // a float keeps its own shortest digits
  EXPECT_EQ(written(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(written(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(written(1e300 * 1e300), "null");
}

TEST(JsonWriter, SetMemberReplacesInPlace) {
  JsonObject object{{"id", 1}, {"x", 2}};
  setMember(object, "id", "new");
  setMember(object, "ok", true);
  EXPECT_EQ(written(object), R"({"id":"new","x":2,"ok":true})");
}

}  // namespace
}  // namespace tapwright
