// What a step's record keeps of its message and reply.
#include "trace/step_summary.h"

#include <gtest/gtest.h>

namespace tapwright {
namespace {

// Runs each message twice: without typed text, where command and stored request are compared, and
// with it, where the request must come back byte for byte, even when it is not JSON.
TEST(StepSummary, TypedTextIsCountedWhereverItIsUnlessALabelOnTheScreen) {
  struct Case {
    const char* request;
    bool mcp;
    const char* command;
    const char* recorded;
  };
  // When a key occurs twice, the parser keeps one member, in the first one's place but with the
  // last one's value. So the second case counts the 5 characters of "again" and puts text before
  // cmd. The last case is cut off inside a string: it cannot be parsed, has no command, and is 26
  // bytes long.
  const Case cases[] = {
      {R"({"cmd":"type","text":"s3cret"})", false, "type",
       R"({"cmd":"type","text":"<6 characters, not recorded>"})"},
      {R"({"text":"s3cret","cmd":"type","text":"again"})", false, "type",
       R"({"text":"<5 characters, not recorded>","cmd":"type"})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"type","arguments":{"text":"s3cret"}}})",
       true, "type",
       R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"type","arguments":{"text":"<6 characters, not recorded>"}}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"arguments":{"text":"Settings"},"name":"tap_text"}})",
       true, "tap_text",
       R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"arguments":{"text":"Settings"},"name":"tap_text"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wait_for_text","arguments":{"text":"Done","timeout_ms":5}}})",
       true, "wait_for_text",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wait_for_text","arguments":{"text":"Done","timeout_ms":5}}})"},
      // Any other "text", even where no command reads it, is counted.
      {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tap_text","arguments":{"text":"Settings"},"text":"s3cret"}})",
       true, "tap_text",
       R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tap_text","arguments":{"text":"Settings"},"text":"<6 characters, not recorded>"}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", true, "notifications/initialized",
       R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
      {R"({"cmd":"type","text":"s3cr)", false, "", "<26 bytes that are not JSON, not recorded>"},
  };
  for (const Case& c : cases) {
    StepSummary summary = summariseStep(c.request, std::nullopt, c.mcp, false);
    EXPECT_EQ(summary.command, c.command) << c.request;
    EXPECT_EQ(summary.request, c.recorded) << c.request;
    EXPECT_EQ(summariseStep(c.request, std::nullopt, c.mcp, true).request, c.request) << "--trace-text";
  }
}

// Sends the same typing failure through both reply shapes, then checks a protocol error, a plain
// success and a message without a reply.
TEST(StepSummary, OutcomeOfEitherFrontEndAndNoTypedCharacterInIt) {
  const char* untypeable =
      R"(The character \"\u00e9\" could not be typed: no key is free for it. 2 of 6 characters were sent.)";
  const char* hidden =
      "The character \"<not recorded>\" could not be typed: no key is free for it. 2 of 6 characters were "
      "sent.";
  StepSummary line =
      summariseStep(R"({"cmd":"type","text":"ab\u00e9cd"})",
                    std::string(R"({"id":null,"ok":false,"error":")") + untypeable + "\"}", false, false);
  EXPECT_EQ(line.ok, false);
  EXPECT_EQ(line.error, hidden);
  // The stored reply must lose the character too, not just the error read from it.
  EXPECT_EQ(line.reply->find("u00e9"), std::string::npos);

  // Here the message sits in a content block, and isError is what marks the failure.
  StepSummary tool = summariseStep(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"type","arguments":{"text":"x"}}})",
      std::string(R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":")") + untypeable +
          R"("}],"isError":true}})",
      true, false);
  EXPECT_EQ(tool.ok, false);
  EXPECT_EQ(tool.error, hidden);

  // A request that the protocol itself turns down has a top-level error and no result.
  StepSummary rpc = summariseStep(
      R"({"jsonrpc":"2.0","id":2,"method":"nope"})",
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})", true, false);
  EXPECT_EQ(rpc.ok, false);
  EXPECT_EQ(rpc.error, "Method not found");
  EXPECT_EQ(summariseStep(R"({"cmd":"tap"})", R"({"id":null,"ok":true})", false, false).ok, true);
  // With no reply the outcome stays unknown, which is not the same as false.
  EXPECT_FALSE(summariseStep(R"({"jsonrpc":"2.0","method":"x"})", std::nullopt, true, false).ok.has_value());
}

}  // namespace
}  // namespace tapwright
