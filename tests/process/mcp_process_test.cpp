// The built helper with --mcp, fed JSON-RPC messages through a pipe with no
// display: one answer line per request, none per notification, nothing on
// standard error, status 0 at the end of input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}};
const std::vector<std::string> kMcp = {"--mcp"};

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"process-test","version":"1"}}})";

std::vector<std::string> lines(const std::string& output) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t feed = output.find('\n', start);
    if (feed == std::string::npos) {
      ADD_FAILURE() << "output does not end with a line feed";
      break;
    }
    result.push_back(output.substr(start, feed - start));
    start = feed + 1;
  }
  return result;
}

TEST(McpProcess, AnswersEachRequestOnceAndNoNotification) {
  std::string input =
      kInitialize + "\n" +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})"
      "\n"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"status","arguments":{}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tap","arguments":{"x":1}}})"
      "\n"
      "this is not json\n"
      R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})"
      "\r\n"
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"nope"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":7,"method":"ping"})";  // the last line has no line feed
  ProcessResult result = runHelper(input, kNoDisplay, std::chrono::seconds(60), kMcp);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  std::vector<std::string> answers = lines(result.output);
  ASSERT_EQ(answers.size(), 8u) << result.output;
  // In order, but for the ping, which is answered as soon as it is read.
  std::vector<json> replies;
  std::optional<json> ping;
  for (const std::string& line : answers) {
    json reply = json::parse(line);
    if (reply["id"] == 7) {
      ping = reply;
    } else {
      replies.push_back(reply);
    }
  }
  ASSERT_TRUE(ping);
  replies.push_back(*ping);
  EXPECT_EQ(replies[0]["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(replies[1]["id"], "list");
  EXPECT_EQ(replies[1]["result"]["tools"].size(), 12u);
  EXPECT_EQ(replies[2]["id"], 3);
  EXPECT_EQ(replies[2]["result"]["structuredContent"]["running"], false);
  EXPECT_EQ(replies[3], json::parse(R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text",)"
                                    R"("text":"Missing number \"y\"."}],"isError":true}})"));
  EXPECT_EQ(replies[4],
            json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"));
  EXPECT_EQ(replies[5]["error"]["code"], -32601);
  EXPECT_EQ(replies[6]["error"]["code"], -32602);
  EXPECT_EQ(replies[7], json::parse(R"({"jsonrpc":"2.0","id":7,"result":{}})"));
}

TEST(McpProcess, EmptyInputGivesNothingAndStatusZero) {
  ProcessResult result = runHelper("", kNoDisplay, std::chrono::seconds(60), kMcp);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
}

TEST(McpProcess, WithoutTheOptionTheHelperSpeaksTheLineProtocol) {
  ProcessResult result = runHelper(kInitialize + "\n", kNoDisplay);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(json::parse(result.output),
            json::parse(R"({"id":1,"ok":false,"error":"Unknown command \"\"."})"));
}

TEST(McpProcess, ABigToolCallGetsOneAnswer) {
  // Twelve megabytes of text to tap, quoted back cut to a hundred characters.
  std::string text(12u << 20, 'A');
  std::string input =
      R"({"jsonrpc":"2.0","id":"big","method":"tools/call","params":{"name":"tap_text","arguments":{"text":")" +
      text + "\"}}}\n";
  ProcessResult result = runHelper(input, kNoDisplay, std::chrono::seconds(60), kMcp);
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::string> answers = lines(result.output);
  ASSERT_EQ(answers.size(), 1u);
  json reply = json::parse(answers[0]);
  EXPECT_EQ(reply["id"], "big");
  EXPECT_EQ(reply["result"]["isError"], true);
  EXPECT_LT(answers[0].size(), 1000u);
}

TEST(McpProcess, AnyBytesGetAtMostOneJsonAnswerPerLine) {
  // Lines of random bytes (no line feeds inside), some of them valid requests
  // with odd ids, some notifications: every answer is one JSON-RPC object, and
  // there is never more than one per line.
  std::mt19937 random(12);
  std::string input;
  int lineCount = 0;
  for (int i = 0; i < 300; ++i) {
    std::string line;
    switch (i % 3) {
      case 0: {
        int length = static_cast<int>(random() % 200);
        for (int k = 0; k < length; ++k) {
          char c = static_cast<char>(random() % 256);
          line += c == '\n' ? ' ' : c;
        }
        break;
      }
      case 1:
        line = R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})";
        break;
      case 2:
        line = R"({"jsonrpc":"2.0","method":"x)" + std::to_string(i) + R"("})";
        break;
    }
    input += line + "\n";
    ++lineCount;
  }
  ProcessResult result = runHelper(input, kNoDisplay, std::chrono::seconds(60), kMcp);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  std::vector<std::string> answers = lines(result.output);
  EXPECT_LE(answers.size(), static_cast<std::size_t>(lineCount) * 2 / 3);
  int pings = 0;
  for (const std::string& line : answers) {
    json reply = json::parse(line);
    EXPECT_EQ(reply["jsonrpc"], "2.0");
    EXPECT_TRUE(reply.contains("result") != reply.contains("error")) << line;
    pings += reply.contains("result");
  }
  EXPECT_EQ(pings, 100);
}

TEST(McpProcess, AnswersComeOneAtATimeInAConversation) {
  HelperSession helper(kNoDisplay, kMcp);
  EXPECT_EQ(json::parse(helper.request(kInitialize))["result"]["serverInfo"]["name"], "tapwright-mirroring");
  helper.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  json reply = json::parse(helper.request(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"));
  EXPECT_EQ(reply, json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
