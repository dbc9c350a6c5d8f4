// The one-pass checker on text of any top-level value (JSON-RPC messages and
// batches), and the walk over the members of an object it accepted.
#include "app/json_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapwright {
namespace {

// Writes down what the checker tells: "key=value" for members, "[value]" for elements.
struct Heard : MemberSink {
  std::vector<std::string> told;
  void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) override {
    told.push_back(std::string(rawKey) + (keyEscaped ? "(escaped)" : "") + "=" + std::string(value.text));
  }
  void element(const JsonSpan& value) override { told.push_back("[" + std::string(value.text) + "]"); }
};

struct Scanned {
  bool valid = false;
  JsonSpan top{};
  Heard heard;
  std::string buffer;
  explicit Scanned(std::string text) : buffer(std::move(text)) {
    std::size_t length = buffer.size();
    // Padding that would continue a number if it were read as part of the text.
    buffer.append(kScanPadding, '1');
    valid = scanJsonText(buffer.data(), length, heard, top);
  }
};

TEST(ScanJsonText, TakesAnyOneValueAndTellsItsTopLevel) {
  struct Case {
    std::string text;
    JsonKind kind;
    std::string top;
    std::vector<std::string> told;
  };
  for (const Case& c : std::vector<Case>{
           {R"( {"id":1, "method" : "ping","\u0069d":[1,{"a":"}"}]} )",
            JsonKind::Object,
            R"({"id":1, "method" : "ping","\u0069d":[1,{"a":"}"}]})",
            {"id=1", R"(method="ping")", R"(\u0069d(escaped)=[1,{"a":"}"}])"}},
           {R"([{"id":1},2 , "three",[]])",
            JsonKind::Array,
            R"([{"id":1},2 , "three",[]])",
            {R"([{"id":1}])", "[2]", R"(["three"])", "[[]]"}},
           {"[]", JsonKind::Array, "[]", {}},
           {R"("text")", JsonKind::String, R"("text")", {}},
           {R"("a\ud83db")", JsonKind::String, R"("a\ud83db")", {}},  // a lone surrogate is valid JSON
           {"5", JsonKind::Number, "5", {}},
           {"-1.5e300", JsonKind::Number, "-1.5e300", {}},
           {"123456789012345678901234567890", JsonKind::Number, "123456789012345678901234567890", {}},
           {"null ", JsonKind::Null, "null", {}},
           {"\ttrue", JsonKind::Boolean, "true", {}},
       }) {
    Scanned scanned(c.text);
    ASSERT_TRUE(scanned.valid) << c.text;
    EXPECT_EQ(scanned.top.kind, c.kind) << c.text;
    EXPECT_EQ(scanned.top.text, c.top);
    EXPECT_EQ(scanned.heard.told, c.told) << c.text;
  }
}

TEST(ScanJsonText, RefusesAnythingButOneValue) {
  for (const std::string& text : std::vector<std::string>{
           "",
           " ",
           "1 2",
           R"({"id":1} x)",
           R"({"id":1}{})",
           "[1,]",
           "[1",
           "{\"a\"}",
           "tru",
           "01",
           "1.",
           "-",
           "1e",
           "1e309",
           "-1e309",
           "[1e309]",
           R"("\x")",
           R"("\u12")",
           "\"a\tb\"",
           std::string("{}\0", 3),
           std::string("\"a\0\"", 4),
           "\"\xC3\"",
           "\"\xED\xA0\x80\"",
       }) {
    EXPECT_FALSE(Scanned(text).valid) << text;
  }
}

TEST(ScanJsonText, NumbersWithinTheRangeOfA64BitFloatIntegersOfAnyWidth) {
  struct Case {
    std::string number;
    bool valid;
  };
  const std::string digits309 = "1" + std::string(308, '0');
  for (const Case& c : std::vector<Case>{
           {"1.7976931348623157e308", true},
           {"1.7976931348623159e308", false},
           {"1.8e308", false},
           {"-1.7976931348623157E+308", true},
           {"10e307", true},
           {"100e307", false},
           {"0.00001e313", true},
           {"0.0001e313", false},
           {digits309 + ".5", true},
           {digits309 + "0.5", false},
           {digits309 + "0", true},  // an integer: any width
           {"0.000e999999", true},
           {"0e99999999999999999999", true},
           {"1e-99999999999999999999", true},
           {"1e99999999999999999999", false},
           {"4.9e-324", true},
           {"1e-400", true},
           {"-0.0", true},
       }) {
    EXPECT_EQ(Scanned("[" + c.number + "]").valid, c.valid) << c.number;
    EXPECT_EQ(Scanned(c.number).valid, c.valid) << c.number << " alone";
  }
}

TEST(ScanJsonText, NestsUpTo1024LevelsCountingTheTopLevel) {
  EXPECT_TRUE(Scanned(std::string(1024, '[') + std::string(1024, ']')).valid);
  EXPECT_FALSE(Scanned(std::string(1025, '[') + std::string(1025, ']')).valid);
  std::string message = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)";
  EXPECT_TRUE(Scanned(message + std::string(1023, '[') + "0" + std::string(1023, ']') + "}").valid);
  EXPECT_FALSE(Scanned(message + std::string(1024, '[') + "0" + std::string(1024, ']') + "}").valid);
  // Far deeper costs nothing but the scan.
  EXPECT_FALSE(Scanned(std::string(1000000, '[') + std::string(1000000, ']')).valid);
}

TEST(ForEachMember, WalksAnObjectOfCheckedText) {
  Scanned scanned(
      R"({"params":{ "a" : "x\"}]" , "n\/m":[{"}":"]"},[]] ,"b":-1.5E+2,"c":null,"d":{},"a":true }})");
  ASSERT_TRUE(scanned.valid);
  ASSERT_EQ(scanned.heard.told.size(), 1u);
  std::string_view params =
      std::string_view(scanned.heard.told[0]).substr(std::string_view("params=").size());
  // The span must sit in the scanned buffer, followed by its padding.
  std::size_t at = scanned.buffer.find(params);
  Heard walked;
  forEachMember(std::string_view(scanned.buffer).substr(at, params.size()), walked);
  EXPECT_EQ(walked.told, (std::vector<std::string>{R"(a="x\"}]")", R"(n\/m(escaped)=[{"}":"]"},[]])",
                                                   "b=-1.5E+2", "c=null", "d={}", "a=true"}));
  Heard none;
  forEachMember("{ }", none);
  EXPECT_TRUE(none.told.empty());
}

}  // namespace
}  // namespace tapwright
