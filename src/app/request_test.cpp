#include "app/request.h"

#include <gtest/gtest.h>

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
    // Padding that would continue a number or string if it were read as part
    // of the line.
    buffer.append(kRequestPadding, '1');
    request = parser.parse(buffer.data(), length);
  }
};

std::string withId(const std::string& id) { return R"({"cmd":"status","id":)" + id + "}"; }

TEST(RequestParser, EchoesTheIdAsCompactJson) {
  struct Case {
    std::string id;
    std::string echo;
  } cases[] = {
      {"7", "7"},
      {R"("seven")", R"("seven")"},
      {"true", "true"},
      {"null", "null"},
      {R"([1,{"q":[2]}])", R"([1,{"q":[2]}])"},
      {R"( [ 1 , { "q" : [ 2 ] } , "a b" ] )", R"([1,{"q":[2]},"a b"])"},
      {R"({"a":[1],"b":{"c":"d\/"}})", R"({"a":[1],"b":{"c":"d\/"}})"},
      {R"("a/b")", R"("a\/b")"},
      {R"({"k/":1})", R"({"k\/":1})"},
      // Numbers digit for digit, integers of any width included.
      {"-0.5", "-0.5"},
      {"1.0", "1.0"},
      {"1E+2", "1E+2"},
      {"-0", "-0"},
      {"18446744073709551615", "18446744073709551615"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-123456789012345678901234567890", "-123456789012345678901234567890"},
      {"[123456789012345678901234567890.5]", "[123456789012345678901234567890.5]"},
      {std::string(400, '9'), std::string(400, '9')},
      // Strings as the reply writer spells them.
      {R"("\u0041\u00e9\ud83d\ude00")", "\"A\xC3\xA9\xF0\x9F\x98\x80\""},
      {R"("\"\\\b\f\n\r\t\u0001\u001F\u002f")", R"("\"\\\b\f\n\r\t\u0001\u001f\/")"},
      {"\"\xC3\xA9\x7F\"", "\"\xC3\xA9\x7F\""},
      {R"("a\u0000b")", R"("a\u0000b")"},
      // Each lone surrogate as U+FFFD.
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},
      {R"("\udc00\ud800x")", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {R"("\ud800\u0041")",
       "\"\xEF\xBF\xBD"
       "A\""},
      {R"({"\udbff":"\ud83d\ud83d\ude00"})", "{\"\xEF\xBF\xBD\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
  };
  for (const auto& c : cases) {
    Parsed parsed(withId(c.id));
    ASSERT_TRUE(parsed.request) << c.id;
    EXPECT_EQ(serialized(parsed.request->id()), c.echo) << c.id;
  }
  // Long ids, searched 16 bytes at a time: every stop at every offset.
  const std::string unit = R"( { "a/b" :  "x\u00e9 y\/z\"" ,"n":[ 1 ,2] } )";
  const std::string compact = "{\"a\\/b\":\"x\xC3\xA9 y\\/z\\\"\",\"n\":[1,2]}";
  for (std::size_t count : {1u, 7u, 50u}) {
    std::string id = "[", echo = "[";
    for (std::size_t i = 0; i < count; ++i) {
      id += (i ? ",\t" : "") + std::string(i % 17, ' ') + unit;
      echo += (i ? "," : "") + compact;
    }
    Parsed parsed(withId(id + "]"));
    ASSERT_TRUE(parsed.request) << count;
    EXPECT_EQ(serialized(parsed.request->id()), echo + "]") << count;
  }
}

TEST(RequestParser, AbsentIdIsNull) {
  Parsed parsed(R"({"cmd":"status"})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->id(), JsonValue(nullptr));
}

TEST(RequestParser, AcceptsEveryValidObject) {
  const std::string lines[] = {
      "{}",
      " \t{ \"a\" : [ ] , \"b\" : { } }\r ",
      R"({"a":[[],{},"",0,-0,0.5,1e5,1E-5,2e+3,true,false,null]})",
      R"({"a":1e-400})",  // below the smallest 64-bit float: zero
      R"({"a":"\ud800","\udfff":"\uDBFF\uDFFF"})",
      R"({"a":"\u0000","b":"\"\\\/\b\f\n\r\t"})",
      "{\"a\":\"\x7F\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"}",
      R"({"a":1e308,"b":-1.7976931348623157e308})",
      R"({"a":)" + std::string(5000, '7') + "}",
      R"({"a":0.)" + std::string(5000, '0') + "1}",
      R"({"a":)" + std::string(400, '1') + "e-300}",
      R"({"a":1,"a":2,"":3})",
  };
  for (const auto& line : lines) EXPECT_TRUE(Parsed(line).request) << line;
}

TEST(RequestParser, RefusesAnythingButOneObject) {
  const std::string lines[] = {
      "",
      " ",
      "hello world",
      "[1,2]",
      "\"text\"",
      "5",
      "null",
      "{",
      "}",
      "{}}",
      "{}{}",
      R"({"a":1} x)",
      R"({"a":1}{"b":2})",
      R"({"a":1},)",
      // A NUL after the object, with and without a wide integer before it.
      std::string(R"({"cmd":"status","id":123456789012345678901234567890})") + '\0' + R"({"cmd":"tap"})",
      std::string(R"({"cmd":"status","id":1})") + '\0' + R"({"cmd":"tap"})",
      std::string(R"({"a":1})") + '\0',
      std::string(1, '\0') + R"({"a":1})",
      // White space JSON does not know.
      "\f{\"a\":1}",
      "{\"a\":1}\v",
      "\xEF\xBB\xBF{\"a\":1}",
      "{\"a\":1}\xC2\xA0",
      // Structure.
      R"({,})",
      R"({"a"})",
      R"({"a" 1})",
      R"({"a":})",
      R"({1:2})",
      R"({a:1})",
      R"({'a':1})",
      R"({"a":1,})",
      R"({"a":1,,"b":2})",
      R"({"a":[1,]})",
      R"({"a":[,1]})",
      R"({"a":[1 2]})",
      R"({"a":{"b"}})",
      R"({"a":{"b":1,}})",
      R"({"a":[}])",
      R"({"a":{]})",
      R"({"a":[1})",
      R"({"a":"x})",
      R"({"a":"x)",
      // Literals and numbers.
      R"({"a":tru})",
      R"({"a":nul})",
      R"({"a":True})",
      R"({"a":truee})",
      R"({"a":NaN})",
      R"({"a":Infinity})",
      R"({"a":01})",
      R"({"a":-01})",
      R"({"a":1.})",
      R"({"a":.5})",
      R"({"a":-})",
      R"({"a":+1})",
      R"({"a":1e})",
      R"({"a":1e+})",
      R"({"a":0x1})",
      R"({"a":1.5.2})",
      R"({"a":--1})",
      R"({"a":1e400})",
      R"({"a":[-1e400]})",
      R"({"a":)" + std::string(400, '1') + ".5}",
      R"({"a":)" + std::string(400, '1') + "e0}",
      // Strings.
      R"({"a":"\x"})",
      R"({"a":"\u12"})",
      R"({"a":"\u12G4"})",
      R"({"a":"\U0041"})",
      R"({"a":"\'"})",
      "{\"a\":\"tab\there\"}",
      "{\"a\":\"x\x01y\"}",
      "{\"a\":\"x\ny\"}",
      "{\"a\x1f\":1}",
      // Bytes that are not UTF-8.
      "{\"a\":\"\xff\"}",
      "{\"a\":\"\xC0\xAF\"}",
      "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}",
      "{\"a\":\"\xC3\"}",
      "{\"a\":1}\x80",
  };
  for (const auto& line : lines) EXPECT_FALSE(Parsed(line).request) << line;
}

// `levels` containers deep in all, the request object included: objects and
// arrays in turn, the innermost an array holding `content`.
std::string nested(int levels, const std::string& content, bool wideInteger) {
  std::string line = wideInteger ? R"({"w":123456789012345678901234567890,"id":)" : R"({"id":)";
  for (int i = 2; i < levels; ++i) line += i % 2 ? R"({"k":)" : "[";
  line += "[" + content + "]";
  for (int i = levels - 1; i >= 2; --i) line += i % 2 ? "}" : "]";
  return line + "}";
}

TEST(RequestParser, NestsUpTo1024LevelsOfContainers) {
  for (bool wide : {false, true}) {
    for (std::string content : {"", "0", "\"s\"", "{}"}) {
      SCOPED_TRACE("[" + content + "]" + (wide ? " with a wide integer" : ""));
      // "{}" is one more level itself.
      int own = content == "{}" ? 1 : 0;
      EXPECT_TRUE(Parsed(nested(1024 - own, content, wide)).request);
      EXPECT_FALSE(Parsed(nested(1025 - own, content, wide)).request);
    }
  }
  // The edges spelled out: the object and 1023 arrays, with a value inside or empty.
  EXPECT_TRUE(Parsed(R"({"id":)" + std::string(1023, '[') + "0" + std::string(1023, ']') + "}").request);
  EXPECT_TRUE(Parsed(R"({"id":)" + std::string(1023, '[') + std::string(1023, ']') + "}").request);
  EXPECT_FALSE(Parsed(R"({"id":)" + std::string(1024, '[') + "0" + std::string(1024, ']') + "}").request);
  EXPECT_FALSE(Parsed(R"({"id":)" + std::string(1024, '[') + std::string(1024, ']') + "}").request);
}

TEST(RequestParser, RefusesDeepNestingWithoutRecursingOnIt) {
  for (std::string prefix : {R"({"id":)", R"({"n":123456789012345678901234567890,"id":)"}) {
    std::string deep = prefix + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    EXPECT_FALSE(Parsed(deep).request);
  }
}

TEST(RequestParser, NumbersAsTheNearestDouble) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"5", 5.0},
      {"-10.5", -10.5},
      {"1e3", 1000.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: ties to even
      {"1e-400", 0.0},
      {std::string(400, '9'), std::nullopt},  // too wide for a 64-bit float
      {"\"5\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[5]", std::nullopt},
  };
  for (const auto& c : cases) {
    Parsed parsed(R"({"x":)" + c.text + "}");
    ASSERT_TRUE(parsed.request) << c.text;
    auto member = parsed.request->member("x");
    ASSERT_TRUE(member) << c.text;
    EXPECT_EQ(member->number(), c.value) << c.text;
  }
}

TEST(RequestParser, StringsWithEscapesResolved) {
  Parsed parsed(R"({"text":"a\/b\u00e9\ud800\ud83d\ude00\n","key":"plain/text"})");
  ASSERT_TRUE(parsed.request);
  std::string storage;
  EXPECT_EQ(parsed.request->member("text")->string(storage), "a/b\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80\n");
  std::string unused;
  std::string_view plain = parsed.request->member("key")->string(unused);
  EXPECT_EQ(plain, "plain/text");
  EXPECT_TRUE(unused.empty());  // a string without escapes is read in place
}

TEST(RequestParser, LastDuplicateKeyWins) {
  Parsed parsed(R"({"cmd":"tap","id":1,"id":2,"other":1,"other":[3]})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(serialized(parsed.request->id()), "2");
  EXPECT_EQ(serialized(parsed.request->member("other")->echo()), "[3]");
  // A key spelled with escapes is the same key.
  Parsed escaped(R"({"id":1,"\u0069d":2,"\u006fther":4,"other":5,"o\u0074her":6})");
  ASSERT_TRUE(escaped.request);
  EXPECT_EQ(serialized(escaped.request->id()), "2");
  EXPECT_EQ(serialized(escaped.request->member("other")->echo()), "6");
}

TEST(RequestParser, MembersOfAnyNameAndAbsentOnes) {
  Parsed parsed(R"({"cmd":"tap","pad":{"deep":[1,2]},"x":{"x":1}})");
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(serialized(parsed.request->member("pad")->echo()), R"({"deep":[1,2]})");
  EXPECT_EQ(parsed.request->member("deep"), std::nullopt);  // only top-level members count
  EXPECT_EQ(parsed.request->member("y"), std::nullopt);
  EXPECT_EQ(parsed.request->member("x")->kind(), JsonKind::Object);
}

TEST(RequestParser, KeepsNulBytesInsideStrings) {
  Parsed parsed(R"({"id":"a\u0000b"})");
  ASSERT_TRUE(parsed.request);
  std::string storage;
  EXPECT_EQ(parsed.request->member("id")->string(storage), std::string("a\0b", 3));
  EXPECT_EQ(serialized(parsed.request->id()), R"("a\u0000b")");
}

}  // namespace
}  // namespace tapwright
