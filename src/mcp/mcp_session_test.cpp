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
  // The platform calls that start with `prefix`, without their time stamps.
  std::vector<std::string> callsOf(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& c : platform.callsStartingWith({prefix})) found.push_back(c.substr(c.find(' ') + 1));
    return found;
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
  for (const Case& c : std::vector<Case>{{"2025-11-25", "2025-11-25", ProtocolVersion::V2025_11_25},
                                         {"2025-06-18", "2025-06-18", ProtocolVersion::V2025_06_18},
                                         {"2025-03-26", "2025-03-26", ProtocolVersion::V2025_03_26},
                                         {"2024-11-05", "2024-11-05", ProtocolVersion::V2024_11_05},
                                         {"2099-01-01", "2025-11-25", ProtocolVersion::V2025_11_25},
                                         {"", "2025-11-25", ProtocolVersion::V2025_11_25}}) {
    json reply = initialize(c.asked);
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    EXPECT_EQ(reply["id"], 0);
    EXPECT_EQ(reply["result"]["protocolVersion"], c.answered) << c.asked;
    EXPECT_EQ(session.version(), c.version);
    EXPECT_EQ(reply["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "tapwright-mirroring");
    EXPECT_TRUE(reply["result"]["serverInfo"]["version"].is_string());
    EXPECT_EQ(reply["result"]["serverInfo"].contains("title"), c.version >= ProtocolVersion::V2025_06_18);
    std::string instructions = reply["result"]["instructions"];
    EXPECT_NE(instructions.find("pixels of the last screenshot"), std::string::npos);
  }
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(McpSessionTest, ToolListTakesTheFormOfTheVersion) {
  const std::vector<std::string> names = {"status",   "request_permissions", "launch", "screenshot", "ocr",
                                          "tap",      "long_press",          "swipe",  "type",       "key",
                                          "tap_text", "wait_for_text"};
  for (std::string version : {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}) {
    initialize(version);
    const bool newer = version >= std::string("2025-06-18");
    json tools = ask(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})")["result"]["tools"];
    ASSERT_EQ(tools.size(), names.size()) << version;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const json& tool = tools[i];
      EXPECT_EQ(tool["name"], names[i]);
      EXPECT_FALSE(tool["description"].get<std::string>().empty());
      EXPECT_EQ(tool["inputSchema"]["type"], "object");
      EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false) << names[i];
      EXPECT_EQ(tool.contains("title"), newer) << names[i];
      EXPECT_EQ(tool.contains("annotations"), version != std::string("2024-11-05")) << names[i];
      if (!newer) {
        EXPECT_FALSE(tool.contains("outputSchema")) << names[i];
      }
    }
  }
  initialize("2025-11-25");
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
  EXPECT_EQ(tool("wait_for_text")["inputSchema"]["properties"]["timeout_ms"]["maximum"], 50000);
  EXPECT_EQ(tool("long_press")["inputSchema"]["properties"]["ms"]["maximum"], 10000);
  EXPECT_EQ(tool("swipe")["inputSchema"]["properties"]["ms"]["maximum"], 10000);
  EXPECT_EQ(tool("type")["inputSchema"]["properties"]["text"]["maxLength"], 2000);
  EXPECT_EQ(tool("ocr")["inputSchema"]["properties"], json::object());
  EXPECT_EQ(tool("screenshot")["inputSchema"]["properties"]["max_side"]["minimum"], 256);
  EXPECT_EQ(tool("tap")["annotations"]["openWorldHint"], true);
  EXPECT_EQ(tool("status")["annotations"]["openWorldHint"], false);
  // Taps are in pixels of the image; frames in screen points, never to be tapped with.
  EXPECT_NE(tool("tap")["description"].get<std::string>().find("pixels of the last screenshot image"),
            std::string::npos);
  EXPECT_NE(tool("status")["description"].get<std::string>().find("never use these values to tap"),
            std::string::npos);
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

TEST_F(McpSessionTest, ArgumentsAreCheckedAgainstTheWholeSchemaOneSentencePerFault) {
  initialize("2025-11-25");
  struct Case {
    std::string tool, arguments, message;
  };
  for (const Case& c : std::vector<Case>{
           {"tap", R"({"x":"5","y":1})", "\"x\" must be a number."},
           {"tap", R"({"x":1,"y":2,"z":3})", "Unknown argument \"z\"."},
           {"tap", R"({"x":1,"y":2,"cmd":"key"})", "Unknown argument \"cmd\"."},
           {"swipe", R"({"x1":0,"x2":10,"y2":4})", "Missing number \"y1\"."},
           {"long_press", R"({"x":1,"y":2,"ms":-1})", "\"ms\" must be from 0 to 10000."},
           {"long_press", R"({"x":1,"y":2,"ms":600000})", "\"ms\" must be from 0 to 10000."},
           {"swipe", R"({"x1":0,"y1":0,"x2":1,"y2":1,"ms":10001})", "\"ms\" must be from 0 to 10000."},
           {"type", R"({})", "Missing \"text\"."},
           {"type", R"({"text":123})", "\"text\" must be a string."},
           {"type", R"({"text":")" + std::string(2001, 'a') + "\"}",
            "\"text\" has 2001 characters; one call takes at most 2000."},
           {"ocr", R"({"png":"not base64!"})", "Unknown argument \"png\"."},
           {"key", R"({"key":"power"})",
            "\"key\" must be one of \"home\", \"app_switch\", \"spotlight\", \"enter\", \"delete\"."},
           {"screenshot", R"({"with_text":"yes"})", "\"with_text\" must be true or false."},
           {"screenshot", R"({"max_side":100})", "\"max_side\" must be from 256 to 2000."},
           {"screenshot", R"({"format":"gif"})", "\"format\" must be one of \"png\", \"jpeg\"."},
           {"tap_text", R"({"text":"Mail","occurrence":1.5})", "\"occurrence\" must be a whole number."},
           {"tap_text", R"({"text":"Mail","occurrence":0})", "\"occurrence\" must be at least 1."},
           {"tap_text", R"({"text":""})", "\"text\" is empty."},
           {"wait_for_text", R"({"text":"Mail","timeout_ms":50001})", "\"timeout_ms\" must be from 0 to 50000."},
           {"wait_for_text", R"({"timeout_ms":9})", "Missing \"text\"."},
           // Every fault, in the order of the arguments, then the missing ones.
           {"tap", R"({"y":"1","w":2})", "\"y\" must be a number. Unknown argument \"w\". Missing number \"x\"."},
       }) {
    EXPECT_EQ(toolError(c.tool, c.arguments), c.message) << c.tool << " " << c.arguments.substr(0, 80);
  }
  EXPECT_TRUE(posted().empty());
  EXPECT_TRUE(callsOf("captureWindow").empty());
}

TEST_F(McpSessionTest, CallersTextInAMessageIsCutToAHundredCharacters) {
  initialize("2025-11-25");
  const std::string hundred(100, 'x');
  const std::string big = hundred + std::string(10u << 20, 'y');
  std::string message = toolError("tap_text", R"({"text":")" + big + "\"}");
  EXPECT_EQ(message, "No text matches \"" + hundred + "\xE2\x80\xA6\"; the screen shows no text.");
  message = toolError("tap", R"({"x":1,"y":2,")" + big + R"(":1})");
  EXPECT_EQ(message, "Unknown argument \"" + hundred + "\xE2\x80\xA6\".");
  // Code points, not bytes: a character is never split.
  const std::string accents = [] {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "\xC3\xA9";
    return text;
  }();
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + accents + "\"}}")
                ["error"]["message"],
            "Unknown tool: " + accents.substr(0, 200) + "\xE2\x80\xA6");
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":1,"method":")" + big + "\"}")["error"]["message"],
            "Method not found: " + hundred + "\xE2\x80\xA6");
}

TEST_F(McpSessionTest, CommandFailuresAreToolErrorsWithTheCommandsMessageWordForWord) {
  initialize("2025-11-25");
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

TEST_F(McpSessionTest, StatusSaysWhenNoDisplayIsReachable) {
  initialize("2025-11-25");
  EXPECT_EQ(call("status")["result"]["content"].size(), 1u);
  platform.displayUp = false;
  json content = call("status")["result"]["content"];
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[1]["text"], "No X display is reachable: set DISPLAY in the host's configuration.");
}

// The window is 400 x 800 points on a screen of scale 2: the line protocol's
// screenshot is 800 x 1600, the MCP image 400 x 800 (the window's points,
// fewer than 1568 on the long side). A point of the image is a point of the window.
TEST_F(McpSessionTest, ScreenshotIsAnImageAtThePointSizeWithItsFiguresAndOptionallyTheText) {
  initialize("2025-11-25");
  json reply = call("screenshot");
  json content = reply["result"]["content"];
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0], json::parse(R"({"type":"image","mimeType":"image/png","data":")" +
                                    encodeBase64(*platform.pngBytes) + "\"}"));
  EXPECT_EQ(content[1]["text"],
            "Screenshot of 400 x 800 pixels (PNG). tap, long_press and swipe take points in pixels of this image, "
            "origin at its top-left corner; tap_text, wait_for_text and ocr give boxes in them too.");
  EXPECT_EQ(reply["result"]["structuredContent"], json::parse(R"({"width":400,"height":800,"format":"png"})"));
  EXPECT_EQ(callsOf("captureWindow"), (std::vector<std::string>{"captureWindow 31 400x800"}));
  EXPECT_TRUE(platform.callsStartingWith({"recognizeText"}).empty());

  // The text is read from a full-sized capture and its boxes brought into the image's pixels.
  show({{"Photos", 300, 200, 100, 50}, {"Settings", 100, 200, 150, 50}});
  platform.calls.clear();
  reply = call("screenshot", R"({"with_text":true})");
  EXPECT_EQ(callsOf("captureWindow"),
            (std::vector<std::string>{"captureWindow 31 800x1600", "captureWindow 31 400x800"}));
  content = reply["result"]["content"];
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[2]["text"],
            "Text in reading order (label, centre and box in pixels of the last screenshot image):\n"
            "\"Settings\" centre (87.5, 112.5), box x 50 y 100 width 75 height 25, confidence 0.9\n"
            "\"Photos\" centre (175, 112.5), box x 150 y 100 width 50 height 25, confidence 0.9");
  EXPECT_EQ(reply["result"]["structuredContent"]["elements"][0],
            json::parse(R"({"label":"Photos","x":150,"y":100,"width":50,"height":25,"confidence":0.9})"));

  // A host may ask for another size.
  platform.calls.clear();
  EXPECT_EQ(call("screenshot", R"({"max_side":2000})")["result"]["structuredContent"]["width"], 800);
  EXPECT_EQ(call("screenshot", R"({"max_side":400})")["result"]["structuredContent"]["height"], 400);
  EXPECT_EQ(callsOf("captureWindow"),
            (std::vector<std::string>{"captureWindow 31 800x1600", "captureWindow 31 200x400"}));
}

TEST_F(McpSessionTest, AScreenshotTooLargeAsPngIsAJpegOfTheBestQualityThatFits) {
  initialize("2025-11-25");
  platform.pngBytes = Bytes(900'000, 1);  // 1.2 MB as base64
  platform.jpegBytes = [](std::int64_t, std::int64_t, int quality) {
    return Bytes(static_cast<std::size_t>(quality) * 10'000, 2);
  };
  std::optional<std::string> answer =
      session.answer(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"screenshot"}})");
  ASSERT_TRUE(answer);
  EXPECT_LE(answer->size(), 1'000'000u);
  json reply = json::parse(*answer);
  EXPECT_EQ(reply["result"]["content"][0]["mimeType"], "image/jpeg");
  EXPECT_EQ(reply["result"]["structuredContent"]["format"], "jpeg");
  // 70 is the best quality whose base64 (933,336 bytes) fits beside the rest.
  EXPECT_EQ(reply["result"]["content"][0]["data"].get<std::string>().size(), 933'336u);
  EXPECT_EQ(callsOf("encodeJpeg").back(), "encodeJpeg 400x800 quality 70");

  // The answer's bytes are counted as written, with every "/" of the base64 escaped.
  platform.jpegBytes = [](std::int64_t, std::int64_t, int quality) {
    return Bytes(static_cast<std::size_t>(quality) * 5'000, 0xFF);  // "////..."
  };
  answer = session.answer(R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"screenshot"}})");
  ASSERT_TRUE(answer);
  EXPECT_LE(answer->size(), 1'000'000u);
  EXPECT_GT(answer->size(), 900'000u);
  EXPECT_EQ(callsOf("encodeJpeg").back(), "encodeJpeg 400x800 quality 70");

  // A PNG asked for is made smaller until it fits; one that never does fails.
  platform.calls.clear();
  EXPECT_EQ(toolError("screenshot", R"({"format":"png"})"),
            "The screenshot does not fit in 1000000 bytes even when made smaller.");
  EXPECT_EQ(callsOf("captureWindow").size(), 5u);
  EXPECT_TRUE(callsOf("encodeJpeg").empty());
  platform.pngBytes = Bytes{1, 2, 3};
  EXPECT_EQ(call("screenshot", R"({"format":"jpeg"})")["result"]["content"][0]["mimeType"], "image/jpeg");
}

TEST_F(McpSessionTest, CoordinatesAreInPixelsOfTheLastImageBothWays) {
  initialize("2025-11-25");
  auto lastPress = [&] {
    auto downs = platform.callsStartingWith({"post mouse-down"});
    return downs.empty() ? std::string() : downs.back().substr(downs.back().find("mouse-down"));
  };
  // Before any image: the image a screenshot would return now (400 x 800).
  call("tap", R"({"x":100,"y":200})");
  EXPECT_EQ(lastPress(), "mouse-down (200, 250) flags 0x0");
  // After a 400 x 800 image, whose capture set the scale to 1.
  call("screenshot");
  call("tap", R"({"x":100,"y":200})");
  EXPECT_EQ(lastPress(), "mouse-down (200, 250) flags 0x0");
  // tap_text captures at full size (scale 2) and answers in the image's pixels.
  show({{"Photos", 300, 200, 100, 50}});
  json tapped = call("tap_text", R"({"text":"Photos"})");
  EXPECT_EQ(tapped["result"]["structuredContent"]["centre"], json::parse(R"({"x":175.0,"y":112.5})"));
  EXPECT_EQ(lastPress(), "mouse-down (275, 162.5) flags 0x0");
  // The same image point is the same screen point whichever capture came last.
  call("tap", R"({"x":175,"y":112.5})");
  EXPECT_EQ(lastPress(), "mouse-down (275, 162.5) flags 0x0");
  call("swipe", R"({"x1":10,"y1":10,"x2":400,"y2":800,"ms":100})");
  auto drags = platform.callsStartingWith({"post mouse-dragged"});
  ASSERT_FALSE(drags.empty());
  EXPECT_NE(drags.back().find("mouse-dragged (500, 850)"), std::string::npos) << drags.back();
  // ocr's boxes likewise.
  EXPECT_EQ(call("ocr")["result"]["structuredContent"]["elements"][0],
            json::parse(R"({"label":"Photos","x":150,"y":100,"width":50,"height":25,"confidence":0.9})"));
  // A larger image asked for: its pixels are the window's at scale 2.
  call("screenshot", R"({"max_side":2000})");
  call("tap", R"({"x":100,"y":200})");
  EXPECT_EQ(lastPress(), "mouse-down (150, 150) flags 0x0");
}

TEST_F(McpSessionTest, WaitForTextAndTapTextSayWhatAndWhereInImagePixels) {
  initialize("2025-11-25");
  show({{"Settings", 100, 200, 150, 50}, {"Photos", 300, 200, 100, 50}});
  json reply = call("tap_text", R"({"text":"photos"})");
  EXPECT_EQ(reply["result"]["content"][0]["text"],
            "Tapped \"Photos\" centre (175, 112.5), box x 150 y 100 width 50 height 25, confidence 0.9.");
  EXPECT_EQ(toolError("tap_text", R"({"text":"photos","exact":true})"),
            "No text is exactly \"photos\"; the screen shows \"Settings\", \"Photos\".");

  show({{"Loading", 100, 100, 200, 50}});
  platform.nowMicroseconds = 0;
  EXPECT_EQ(toolError("wait_for_text", R"({"text":"Done"})"),
            "\"Done\" did not appear within 10000 ms; the screen shows \"Loading\".");
  EXPECT_EQ(platform.nowMicroseconds, 10000000u);
  int looks = 0;
  platform.observationsOnCall = [&looks](int) {
    return ScreenDesktop::observations({{++looks >= 2 ? "Done" : "Loading", 100, 100, 200, 50}});
  };
  reply = call("wait_for_text", R"({"text":"done","timeout_ms":null})");
  EXPECT_EQ(reply["result"]["structuredContent"]["waitedMs"], 250);
  EXPECT_EQ(reply["result"]["structuredContent"]["element"],
            json::parse(R"({"label":"Done","x":50,"y":50,"width":100,"height":25,"confidence":0.9})"));
}

// Cancellation on the virtual clock: the host's notification raises the
// watch at a moment of the operation's waits, as the reader thread would.
TEST_F(McpSessionTest, ACancelledCallStopsWithinATenthOfASecondAndIsNotAnswered) {
  initialize("2025-11-25");
  std::uint64_t cancelledAt = 0;
  auto cancelAt = [&](std::uint64_t microseconds) {
    session.watch().reset();
    cancelledAt = 0;
    platform.onSleep = [&, microseconds](int) {
      if (!cancelledAt && platform.nowMicroseconds >= microseconds) {
        cancelledAt = platform.nowMicroseconds;
        session.watch().cancel();
      }
    };
  };
  // A long press lets the button up at once and puts the cursor back.
  cancelAt(1'000'000);
  platform.calls.clear();
  EXPECT_TRUE(call("long_press", R"({"x":100,"y":200,"ms":8000})").is_null());
  ASSERT_NE(cancelledAt, 0u);
  EXPECT_LE(platform.nowMicroseconds - cancelledAt, 100'000u);
  std::vector<std::string> posts = posted();
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back(), "post mouse-up (200, 250) flags 0x0");
  EXPECT_EQ(callsOf("warpCursor").size(), 1u);

  // Typing stops between two characters.
  cancelAt(platform.nowMicroseconds + 400'000);
  platform.calls.clear();
  EXPECT_TRUE(call("type", R"({"text":")" + std::string(100, 'a') + "\"}").is_null());
  auto keys = platform.callsStartingWith({"post key-down"});
  EXPECT_GT(keys.size(), 0u);
  EXPECT_LT(keys.size(), 100u);

  // A wait for a text ends.
  show({{"Loading", 100, 100, 200, 50}});
  platform.onSleep = nullptr;
  session.watch().reset();
  const std::uint64_t start = platform.nowMicroseconds;
  platform.recognitionMicroseconds = 0;
  int looks = 0;
  platform.observationsOnCall = [&](int) {
    if (++looks == 3) session.watch().cancel();
    return ScreenDesktop::observations({{"Loading", 100, 100, 200, 50}});
  };
  EXPECT_TRUE(call("wait_for_text", R"({"text":"Done","timeout_ms":50000})").is_null());
  EXPECT_EQ(looks, 3);
  EXPECT_LT(platform.nowMicroseconds - start, 1'000'000u);

  // The next call runs as usual once the watch is reset, as the server does.
  platform.observationsOnCall = nullptr;
  session.watch().reset();
  EXPECT_FALSE(call("status").is_null());
}

TEST_F(McpSessionTest, ProgressEveryTwoSecondsForACallWithAProgressToken) {
  std::vector<json> notes;
  McpSession noting(context, [&](std::string line) { notes.push_back(json::parse(line)); });
  auto callWith = [&](const std::string& meta) {
    return noting.answer(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"long_press",)"
                         R"("arguments":{"x":10,"y":10,"ms":9000})" + meta + "}}");
  };
  ASSERT_TRUE(callWith(""));
  EXPECT_TRUE(notes.empty());
  ASSERT_TRUE(callWith(R"(,"_meta":{"progressToken":"hold-1"})"));
  ASSERT_EQ(notes.size(), 4u);
  double last = 0;
  for (const json& note : notes) {
    EXPECT_EQ(note["method"], "notifications/progress");
    EXPECT_EQ(note["params"]["progressToken"], "hold-1");
    EXPECT_GT(note["params"]["progress"].get<double>(), last);
    last = note["params"]["progress"];
  }
  EXPECT_GE(last, 8000);

  notes.clear();
  auto answer = noting.answer(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"type",)"
                              R"("arguments":{"text":")" + std::string(400, 'a') + R"("},"_meta":{"progressToken":7}}})");
  ASSERT_TRUE(answer);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0]["params"]["progressToken"], 7);
  EXPECT_EQ(notes[0]["params"]["total"], 400);
}

}  // namespace
}  // namespace tapwright::mcp
