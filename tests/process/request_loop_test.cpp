// The helper, on a scripted desktop where nothing runs and nothing is
// permitted, fed through a pipe: replies compared as JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}};

std::vector<std::string> splitLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t feed = output.find('\n', start);
    if (feed == std::string::npos) {
      ADD_FAILURE() << "output does not end with a line feed";
      break;
    }
    lines.push_back(output.substr(start, feed - start));
    start = feed + 1;
  }
  return lines;
}

std::vector<json> repliesTo(const std::string& input) {
  ProcessResult result = runHelper(input, kNoDisplay);
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<json> replies;
  for (const std::string& line : splitLines(result.output)) replies.push_back(json::parse(line));
  return replies;
}

const json kInvalid = json::parse(R"({"ok":false,"error":"Invalid JSON request."})");

TEST(RequestLoop, EmptyInputGivesNoOutputAndExitsZero) {
  ProcessResult result = runHelper("", kNoDisplay);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(RequestLoop, AnswersEachLineOnceInOrderEchoingTheId) {
  std::string input =
      R"({"cmd":"status"})" "\n"
      R"({"cmd":"nope","id":7})" "\n"
      R"({"cmd":"tap","id":{"trace":[1,"two",null]}})" "\n"
      R"({"cmd":"status","id":null})" "\n"
      R"({"cmd":"key","key":"home","id":"k/1"})" "\n"
      R"({"cmd":"type","id":[true]})";  // the last line has no line feed
  auto replies = repliesTo(input);
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0], json::parse(R"({"id":null,"ok":true,"running":false,"window":null,
                                       "permissions":{"screenRecording":false,"accessibility":false}})"));
  EXPECT_EQ(replies[1], json::parse(R"({"id":7,"ok":false,"error":"Unknown command \"nope\"."})"));
  EXPECT_EQ(replies[2],
            json::parse(R"({"id":{"trace":[1,"two",null]},"ok":false,"error":"Missing number \"x\"."})"));
  EXPECT_EQ(replies[3]["id"], nullptr);
  EXPECT_EQ(replies[3]["ok"], true);
  EXPECT_EQ(replies[4], json::parse(R"({"id":"k/1","ok":false,"error":"Accessibility permission is missing. )"
                                    R"(Allow the app running tapwright in System Settings > Privacy & Security > )"
                                    R"(Accessibility."})"));
  EXPECT_EQ(replies[5], json::parse(R"({"id":[true],"ok":false,"error":"Missing \"text\"."})"));
}

TEST(RequestLoop, InvalidLinesGetExactlyTheInvalidRequestReply) {
  const std::string lines[] = {
      "",
      "plain words",
      "[1,2]",
      "\"bare string\"",
      "42",
      R"({"cmd":"status"} trailing)",
      "{\"cmd\":\"status\",\"id\":\"\xff\xfe\"}",  // not UTF-8
      std::string("{\"cmd\":\"status\"\0}", 17),   // a NUL byte
      "{\"cmd\":\"status\",\"id\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}",
      R"({"cmd":"status","id":1e999})",
      R"({"cmd":"status",)",
      // One object, a NUL, another object: the first is not served on its own,
      // with or without an integer wider than 64 bits before the NUL.
      std::string(R"({"cmd":"status","id":123456789012345678901234567890})") + '\0' + R"({"cmd":"tap"})",
      std::string(R"({"cmd":"status","id":1})") + '\0' + R"({"cmd":"tap"})",
  };
  std::string input;
  for (const auto& line : lines) input += line + "\n";
  input += R"({"cmd":"status","id":"after"})" "\n";
  auto replies = repliesTo(input);
  ASSERT_EQ(replies.size(), std::size(lines) + 1);
  for (std::size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(replies[i], kInvalid) << "line " << i;
  EXPECT_EQ(replies.back()["id"], "after");
  EXPECT_EQ(replies.back()["ok"], true);
}

TEST(RequestLoop, OddButValidInputIsServed) {
  std::string input =
      R"({"cmd":"status","id":1})" "\r\n"                                   // CR LF
      R"({"cmd":"nope","id":2,"id":3})" "\n"                                // duplicate keys: the last counts
      R"({"cmd":"nope","id":123456789012345678901234567890})" "\n"         // wider than 64 bits
      R"({"cmd":"no\u0000pe","id":4})" "\n"                                 // an escaped NUL
      R"({"cmd":"line\nfeed","id":5})" "\n";                                // a line feed in the error text
  ProcessResult result = runHelper(input, kNoDisplay);
  EXPECT_EQ(result.exitStatus, 0);
  auto lines = splitLines(result.output);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(json::parse(lines[0])["id"], 1);
  EXPECT_EQ(json::parse(lines[1])["id"], 3);
  EXPECT_NE(lines[2].find(R"("id":123456789012345678901234567890,)"), std::string::npos) << lines[2];
  EXPECT_EQ(json::parse(lines[3])["error"], std::string("Unknown command \"no\0pe\".", 24));
  EXPECT_EQ(json::parse(lines[4])["error"], "Unknown command \"line\nfeed\".");
}

TEST(RequestLoop, WritesCompactLinesWithEscapedSlashes) {
  ProcessResult result = runHelper(R"({ "cmd" : "a/b" , "id" : "x/y" })" "\n", kNoDisplay);
  // Member order is free; the spelling of each member is not.
  const std::string& line = result.output;
  EXPECT_NE(line.find(R"("id":"x\/y")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("error":"Unknown command \"a\/b\".")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("ok":false)"), std::string::npos) << line;
  // Compact: re-serialising the same members in the same order gives the same text.
  std::string unescaped = line.substr(0, line.size() - 1);
  for (std::size_t at; (at = unescaped.find("\\/")) != std::string::npos;) unescaped.replace(at, 2, "/");
  EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), unescaped);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(RequestLoop, ServesAHundredMegabyteLine) {
  std::string pad(100u << 20, 'A');
  std::string input = R"({"cmd":"status","id":1,"pad":")" + pad + "\"}\n" + R"({"cmd":"nope","id":2})" "\n";
  auto replies = repliesTo(input);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["ok"], true);
  EXPECT_EQ(replies[1]["id"], 2);
}

TEST(RequestLoop, AReadErrorEndsTheProcessWithStatusOne) {
  // A directory as standard input: every read fails, which is not the end of input.
  int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, directory, 0);
  char* argv[] = {const_cast<char*>(TAPWRIGHT_BINARY), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, TAPWRIGHT_BINARY, &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(directory);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the helper stayed alive after a read error";
  }
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(RequestLoop, RepliesComeOneAtATimeInAConversation) {
  HelperSession helper(kNoDisplay);
  for (int i = 0; i < 3; ++i) {
    json reply = json::parse(helper.request(R"({"cmd":"status","id":)" + std::to_string(i) + "}"));
    EXPECT_EQ(reply["id"], i);
  }
  // Nothing is written unasked.
  EXPECT_FALSE(helper.readLine(std::chrono::milliseconds(100)));
  EXPECT_EQ(helper.finish(), 0);
}

}  // namespace
}  // namespace tapwright::testing
