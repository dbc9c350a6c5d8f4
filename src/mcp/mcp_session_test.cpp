// The MCP session from message text to answer text, against the fake platform.
#include "mcp/mcp_session.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/base64.h"
#include "fake/handle_runner.h"
#include "fake/screen_desktop.h"

namespace tapwright::mcp {
namespace {

using json = nlohmann::json;
using testing::ScreenDesktop;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"VERSION",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";

struct McpSessionTest : ::testing::Test, ScreenDesktop {
  McpSession session{context};

  // The answer parsed, or null JSON when there is none.
  json ask(const std::string& message) {
    auto answer = session.answer(message);
    if (!answer) return json();
    EXPECT_EQ(answer->find('\n'), std::string::npos);
    return json::parse(*answer);
  }
  json initialize(const std::string& version) {
    std::string message = kInitialize;
    message.replace(message.find("VERSION"), 7, version);
    return ask(message);
  }
  json call(const std::string& tool, const std::string& arguments = "{}") {
    return ask(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + tool +
               R"(","arguments":)" + arguments + "}}");
  }
  // The text of a tool error, or "(no error)".
  std::string toolError(const std::string& tool, const std::string& arguments) {
    json reply = call(tool, arguments);
    if (!reply["result"].value("isError", false)) return "(no error): " + reply.dump();
    EXPECT_EQ(reply["result"]["content"].size(), 1u);
    return reply["result"]["content"][0]["text"];
  }
  std::vector<std::string> posted() const {
    std::vector<std::string> events;
    for (const std::string& c : platform.callsStartingWith({"post"}))
      events.push_back(c.substr(c.find(' ') + 1));
    return events;
  }
};

TEST_F(McpSessionTest, InitializeAnswersTheClientsVersionWhenSupportedElseTheNewest) {
  struct Case {
    std::string asked, answered;
    ProtocolVersion version;
  };
  for (const Case& c : std::vector<Case>{{"2025-06-18", "2025-06-18", ProtocolVersion::V2025_06_18},
                                         {"2025-03-26", "2025-03-26", ProtocolVersion::V2025_03_26},
                                         {"2024-11-05", "2024-11-05", ProtocolVersion::V2024_11_05},
                                         {"2099-01-01", "2025-06-18", ProtocolVersion::V2025_06_18},
                                         {"", "2025-06-18", ProtocolVersion::V2025_06_18}}) {
    json reply = initialize(c.asked);
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    EXPECT_EQ(reply["id"], 0);
    EXPECT_EQ(reply["result"]["protocolVersion"], c.answered) << c.asked;
    EXPECT_EQ(session.version(), c.version);
    EXPECT_EQ(reply["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "tapwright-mirroring");
    EXPECT_TRUE(reply["result"]["serverInfo"]["version"].is_string());
    EXPECT_EQ(reply["result"]["serverInfo"].contains("title"), c.version == ProtocolVersion::V2025_06_18);
    std::string instructions = reply["result"]["instructions"];
    EXPECT_NE(instructions.find("pixels of the last screenshot"), std::string::npos);
  }
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(McpSessionTest, ToolListTakesTheFormOfTheVersion) {
  const std::vector<std::string> names = {"status",   "request_permissions", "launch", "screenshot", "ocr",
                                          "tap",      "long_press",          "swipe",  "type",       "key",
                                          "tap_text", "wait_for_text"};
  for (std::string version : {"2025-06-18", "2025-03-26", "2024-11-05"}) {
    initialize(version);
    json tools = ask(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})")["result"]["tools"];
    ASSERT_EQ(tools.size(), names.size()) << version;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const json& tool = tools[i];
      EXPECT_EQ(tool["name"], names[i]);
      EXPECT_FALSE(tool["description"].get<std::string>().empty());
      EXPECT_EQ(tool["inputSchema"]["type"], "object");
      EXPECT_EQ(tool.contains("title"), version == std::string("2025-06-18")) << names[i];
      EXPECT_EQ(tool.contains("annotations"), version != std::string("2024-11-05")) << names[i];
      if (version != std::string("2025-06-18")) {
        EXPECT_FALSE(tool.contains("outputSchema")) << names[i];
      }
    }
  }
  initialize("2025-06-18");
  json tools = ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
  auto tool = [&](const std::string& name) {
    for (const json& t : tools)
      if (t["name"] == name) return t;
    return json();
  };
  EXPECT_EQ(tool("key")["inputSchema"]["properties"]["key"]["enum"],
            json::parse(R"(["home","app_switch","spotlight","enter","delete"])"));
  EXPECT_EQ(tool("swipe")["inputSchema"]["required"], json::parse(R"(["x1","y1","x2","y2"])"));
  EXPECT_EQ(tool("tap_text")["inputSchema"]["required"], json::parse(R"(["text"])"));
  EXPECT_EQ(tool("wait_for_text")["inputSchema"]["properties"]["timeout_ms"]["maximum"], 60000);
  EXPECT_EQ(tool("screenshot")["annotations"]["readOnlyHint"], true);
  EXPECT_EQ(tool("status")["annotations"]["readOnlyHint"], true);
  EXPECT_EQ(tool("tap")["annotations"]["readOnlyHint"], false);
  EXPECT_EQ(tool("status")["outputSchema"]["required"], json::parse(R"(["running","window","permissions"])"));
  EXPECT_FALSE(tool("tap").contains("outputSchema"));
}

TEST_F(McpSessionTest, ProtocolErrorsAndSilences) {
  struct Case {
    std::string message;
    std::string expected;  // JSON, or "" for no answer
  };
  for (
      const Case& c : std::vector<Case>{
          {"not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
          {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"} x)",
           R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
          {"\"text\"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
          {"{}", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
          {R"({"jsonrpc":"2.0","id":9,"method":"no/such"})",
           R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Method not found: no/such"}})"},
          {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"fly"}})",
           R"({"jsonrpc":"2.0","id":"a","error":{"code":-32602,"message":"Unknown tool: fly"}})"},
          {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"tap","arguments":[1]}})",
           R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params: arguments must be an object"}})"},
          {R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
           R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: tools/call needs a name"}})"},
          {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})",
           R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid params: protocolVersion must be a string"}})"},
          {R"({"id":5,"method":"ping"})",
           R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""}})"},
          {R"({"jsonrpc":"2.0","id":6,"method":7})",
           R"({"jsonrpc":"2.0","id":6,"error":{"code":-32600,"message":"Invalid Request: method must be a string"}})"},
          {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
           R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: id must be a string or a number"}})"},
          {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
           R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: id must be a string or a number"}})"},
          // Ids come back as they were sent.
          {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})",
           R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{}})"},
          {R"({"jsonrpc":"2.0","id":"x/y","method":"ping"})", R"({"jsonrpc":"2.0","id":"x/y","result":{}})"},
          {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":null})",
           R"({"jsonrpc":"2.0","id":8,"result":{}})"},
          {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":3})",
           R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,"message":"Invalid Request: params must be an object"}})"},
          {R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})",
           R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})"},
          // Notifications, known or not, and responses are never answered.
          {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
          {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", ""},
          {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"tap","arguments":{"x":1,"y":2}}})",
           ""},
          {R"({"method":5})", ""},
          {R"({"jsonrpc":"2.0","id":1,"result":{}})", ""},
          {R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m"}})", ""},
      }) {
    json reply = ask(c.message);
    if (c.expected.empty()) {
      EXPECT_TRUE(reply.is_null()) << c.message << " -> " << reply.dump();
    } else {
      EXPECT_EQ(reply, json::parse(c.expected)) << c.message;
    }
  }
  // The notification that would have tapped did nothing.
  EXPECT_TRUE(posted().empty());
}

TEST_F(McpSessionTest, ReadsMessagesAsLenientlyAsRequestLines) {
  struct Case {
    std::string message;
    std::string expected;  // the answer's exact text
  };
  const std::string parseError =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
  const std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":)";
  for (const Case& c : std::vector<Case>{
           // Ids of any width and spelling, digit for digit.
           {R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})",
            R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})"},
           {R"({"jsonrpc":"2.0","id":-0.10E+400,"method":"ping"})", parseError},
           {R"({"jsonrpc":"2.0","id":-1.50E+300,"method":"ping"})",
            R"({"jsonrpc":"2.0","id":-1.50E+300,"result":{}})"},
           {R"({"jsonrpc":"2.0","id":"a\/b\u00e9","method":"ping"})",
            "{\"jsonrpc\":\"2.0\",\"id\":\"a\\/b\xC3\xA9\",\"result\":{}}"},
           // A lone surrogate is valid JSON: U+FFFD where it is used.
           {R"({"jsonrpc":"2.0","id":"\ud83d","method":"ping"})",
            "{\"jsonrpc\":\"2.0\",\"id\":\"\xEF\xBF\xBD\",\"result\":{}}"},
           // Names and strings with escapes mean what they spell.
           {R"({"jsonrpc":"2\u002e0","\u0069d":2,"method":"tools\/list","params":{}})", ""},
           // 1024 levels of containers, the message counting as the first; not 1025.
           {deep + std::string(1022, '[') + std::string(1022, ']') + "}}",
            R"({"jsonrpc":"2.0","id":1,"result":{}})"},
           {deep + std::string(1023, '[') + std::string(1023, ']') + "}}", parseError},
           // Nothing may follow the message.
           {std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") + '\0', parseError},
           {R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})", parseError},
           {"\"\xC3(\"", parseError},
           {"5", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
       }) {
    std::optional<std::string> answer = session.answer(c.message);
    ASSERT_TRUE(answer) << c.message.substr(0, 200);
    if (c.expected.empty()) {
      EXPECT_EQ(json::parse(*answer)["result"]["tools"].size(), 12u) << *answer;
    } else {
      EXPECT_EQ(*answer, c.expected) << c.message.substr(0, 200);
    }
  }
  // The text of a tool, lone surrogate and all.
  EXPECT_EQ(toolError("tap_text", R"({"text":"a\ud83db"})"),
            "No text matches \"a\xEF\xBF\xBD"
            "b\"; the screen shows no text.");
}

TEST_F(McpSessionTest, BatchesOnlyIn20250326) {
  const std::string batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},5,)"
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05"}},)"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tap","arguments":{"x":1}}}])";
  initialize("2025-03-26");
  json reply = ask(batch);
  ASSERT_TRUE(reply.is_array()) << reply.dump();
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_EQ(reply[0], json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  EXPECT_EQ(
      reply[1],
      json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"));
  EXPECT_EQ(reply[2]["error"]["code"], -32600);
  EXPECT_EQ(reply[2]["id"], 2);
  EXPECT_EQ(reply[3]["result"]["content"][0]["text"], "Missing number \"y\".");
  EXPECT_EQ(session.version(), ProtocolVersion::V2025_03_26);
  EXPECT_TRUE(ask(R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b"}])").is_null());
  EXPECT_EQ(ask("[]")["error"]["code"], -32600);
  // Wide ids in a batch, and the most messages a batch may hold.
  std::string many = "[";
  for (std::size_t i = 0; i < kMaxBatchMessages; ++i)
    many += R"({"jsonrpc":"2.0","id":12345678901234567890123)" + std::to_string(i) + R"(,"method":"ping"},)";
  many.back() = ']';
  std::optional<std::string> answers = session.answer(many);
  ASSERT_TRUE(answers);
  EXPECT_EQ(json::parse(*answers).size(), kMaxBatchMessages);
  EXPECT_EQ(answers->substr(0, 61), R"([{"jsonrpc":"2.0","id":123456789012345678901230,"result":{}},)");
  many.back() = ',';
  many += "1]";
  EXPECT_EQ(ask(many), json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
                                   R"("message":"Invalid Request: a batch holds at most 100 messages"}})"));

  for (std::string version : {"2025-06-18", "2024-11-05"}) {
    initialize(version);
    EXPECT_EQ(ask(batch), json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,)"
                                      R"("message":"Invalid Request: protocol version )" +
                                      version + R"( has no batches"}})"));
  }
}

TEST_F(McpSessionTest, CommandResultsComeStructuredAndAsTextOnlyWhereTheVersionHasStructuredContent) {
  initialize("2025-06-18");
  json reply = call("status");
  json expected = json::parse(R"({"running":true,"window":{"x":100,"y":50,"width":400,"height":800},)"
                              R"("permissions":{"screenRecording":false,"accessibility":true}})");
  EXPECT_EQ(reply["result"]["structuredContent"], expected);
  EXPECT_EQ(json::parse(reply["result"]["content"][0]["text"].get<std::string>()), expected);
  EXPECT_FALSE(reply["result"].contains("isError"));
  initialize("2025-03-26");
  reply = call("status");
  EXPECT_FALSE(reply["result"].contains("structuredContent"));
  EXPECT_EQ(json::parse(reply["result"]["content"][0]["text"].get<std::string>()), expected);
}

TEST_F(McpSessionTest, CommandFailuresAreToolErrorsWithTheCommandsMessageWordForWord) {
  initialize("2025-06-18");
  EXPECT_EQ(toolError("tap", R"({"x":"5","y":1})"), "Missing number \"x\".");
  EXPECT_EQ(toolError("swipe", R"({"x1":0,"x2":10,"y2":4})"), "Missing number \"y1\".");
  EXPECT_EQ(toolError("type", R"({})"), "Missing \"text\".");
  EXPECT_EQ(toolError("ocr", R"({"png":"!!!!"})"), "Missing \"png\".");
  EXPECT_EQ(toolError("screenshot", R"({"with_text":"yes"})"), "\"with_text\" must be true or false.");
  EXPECT_EQ(toolError("tap_text", R"({"text":"Mail","occurrence":1.5})"),
            "\"occurrence\" must be a whole number.");
  EXPECT_EQ(toolError("wait_for_text", R"({"text":"Mail","timeout_ms":90000})"),
            "\"timeout_ms\" must be from 0 to 60000.");
  EXPECT_EQ(toolError("wait_for_text", R"({"timeout_ms":9})"), "Missing \"text\".");
  platform.windows = std::vector<WindowEntry>{};
  std::string noWindow = toolError("tap", R"({"x":1,"y":2})");
  HelperState freshState;
  Context freshContext{platform, freshState};
  try {
    testing::HandleRunner().run(freshContext, R"({"cmd":"tap","x":1,"y":2})");
    FAIL() << "the tap went through";
  } catch (const HelperError& error) {
    EXPECT_EQ(noWindow, error.description());
  }
  EXPECT_TRUE(posted().empty());
}

TEST_F(McpSessionTest, InputToolsPassTheirOwnArgumentsOnly) {
  initialize("2025-06-18");
  // A "cmd" among the arguments does not turn a tap into another command.
  json reply = call("tap", R"({"x":300,"y":600,"cmd":"key","key":"home"})");
  EXPECT_EQ(reply["result"]["content"][0]["text"], "Tapped (300, 600).");
  EXPECT_EQ(posted(), (std::vector<std::string>{"post mouse-moved (250, 350) flags 0x0", "post mouse-down (250, 350) flags 0x0",
                                                "post mouse-up (250, 350) flags 0x0"}));
  platform.calls.clear();
  reply = call("long_press", R"({"x":2,"y":4,"ms":1500})");
  EXPECT_EQ(reply["result"]["content"][0]["text"], "Long-pressed (2, 4).");
  auto sleeps = platform.callsStartingWith({"sleep 1500000us"});
  EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(McpSessionTest, ScreenshotIsAnImageWithItsFiguresAndOptionallyTheText) {
  initialize("2025-06-18");
  json reply = call("screenshot");
  json content = reply["result"]["content"];
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0], json::parse(R"({"type":"image","mimeType":"image/png","data":")" +
                                    encodeBase64(*platform.pngBytes) + "\"}"));
  EXPECT_EQ(content[1]["type"], "text");
  EXPECT_EQ(
      content[1]["text"],
      "Screenshot of 800 x 1600 pixels, scale 2 (pixels per window point). tap, long_press and swipe take "
      "points in these pixels, origin at the top-left corner.");
  EXPECT_EQ(reply["result"]["structuredContent"], json::parse(R"({"width":800,"height":1600,"scale":2.0})"));
  EXPECT_TRUE(platform.callsStartingWith({"recognizeText"}).empty());

  show({{"Photos", 300, 200, 100, 50}, {"Settings", 100, 200, 150, 50}});
  reply = call("screenshot", R"({"with_text":true})");
  content = reply["result"]["content"];
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[2]["text"],
            "Text in reading order (label, centre and box in image pixels):\n"
            "\"Settings\" centre (175, 225), box x 100 y 200 width 150 height 50, confidence 0.9\n"
            "\"Photos\" centre (350, 225), box x 300 y 200 width 100 height 50, confidence 0.9");
  EXPECT_EQ(reply["result"]["structuredContent"]["elements"].size(), 2u);
  EXPECT_EQ(reply["result"]["structuredContent"]["elements"][0]["label"], "Photos");
}

TEST_F(McpSessionTest, OcrReadsTheGivenImageOrAFreshScreenshot) {
  initialize("2025-06-18");
  show({{"Clock", 100, 100, 100, 50}});
  json fresh = call("ocr");
  EXPECT_EQ(
      fresh["result"]["structuredContent"],
      json::parse(
          R"({"elements":[{"label":"Clock","x":100,"y":100,"width":100,"height":50,"confidence":0.9}]})"));
  EXPECT_EQ(platform.callsStartingWith({"captureWindow"}).size(), 1u);
  json given = call("ocr", R"({"png":")" + encodeBase64(*platform.pngBytes) + "\"}");
  EXPECT_EQ(given["result"]["structuredContent"], fresh["result"]["structuredContent"]);
  EXPECT_EQ(given["result"]["content"], fresh["result"]["content"]);
  EXPECT_EQ(platform.callsStartingWith({"captureWindow"}).size(), 1u);
  show({});
  EXPECT_EQ(call("ocr")["result"]["content"][0]["text"], "No text recognised.");
}

TEST_F(McpSessionTest, TapTextTapsAndSaysWhatAndWhere) {
  initialize("2025-06-18");
  show({{"Settings", 100, 200, 150, 50}, {"Photos", 300, 200, 100, 50}});
  json reply = call("tap_text", R"({"text":"photos"})");
  EXPECT_EQ(reply["result"]["content"][0]["text"],
            "Tapped \"Photos\" centre (350, 225), box x 300 y 200 width 100 height 50, confidence 0.9.");
  EXPECT_EQ(reply["result"]["structuredContent"]["centre"], json::parse(R"({"x":350.0,"y":225.0})"));
  EXPECT_EQ(posted().size(), 3u);
  EXPECT_EQ(toolError("tap_text", R"({"text":"photos","exact":true})"),
            "No text is exactly \"photos\"; the screen shows \"Settings\", \"Photos\".");
}

TEST_F(McpSessionTest, WaitForTextWaitsTenSecondsUnlessToldOtherwise) {
  initialize("2025-06-18");
  show({{"Loading", 100, 100, 200, 50}});
  EXPECT_EQ(toolError("wait_for_text", R"({"text":"Done"})"),
            "\"Done\" did not appear within 10000 ms; the screen shows \"Loading\".");
  EXPECT_EQ(platform.nowMicroseconds, 10000000u);
  int looks = 0;
  platform.observationsOnCall = [&looks](int) {
    return ScreenDesktop::observations({{++looks >= 2 ? "Done" : "Loading", 100, 100, 200, 50}});
  };
  json reply = call("wait_for_text", R"({"text":"done","timeout_ms":null})");
  EXPECT_EQ(reply["result"]["structuredContent"]["waitedMs"], 250);
  EXPECT_EQ(reply["result"]["structuredContent"]["element"]["label"], "Done");
}

}  // namespace
}  // namespace tapwright::mcp
