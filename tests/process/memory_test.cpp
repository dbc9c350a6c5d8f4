// Both front ends when memory runs short: under an address-space limit every
// line still gets one reply that is one line of JSON, huge ids included, and
// the request after a failed one is served as if nothing had happened. And
// memory that a large request took is given back once it is answered.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "process/helper_process.h"

namespace tapwright::testing {
namespace {

using nlohmann::json;

// AddressSanitizer reserves terabytes of address space and holds freed memory
// in quarantine: neither a limit nor a resident figure means anything there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
#define SKIP_WHEN_SANITIZED() \
  if (kSanitized) GTEST_SKIP() << "memory limits and figures are not those of a sanitized build"

const std::map<std::string, std::string> kNoDisplay = {{"DISPLAY", ""}};

// Under the limit below (the helper's own threads and libraries take some 90
// MB of it): a 40 MB line is held, but the reply echoing an id of 40 MB of "/"
// (each written "\/") cannot be built whole; a 200 MB line cannot be held.
constexpr std::size_t kHuge = 40u << 20;
constexpr std::size_t kTooLong = 200u << 20;
constexpr long kLimitKiB = 260000;
// --mcp reads its input on a thread of its own, so that pings and
// cancellations are heard while a tool runs: its stack (8 MB) and its malloc
// arena (64 MB reserved) come on top, and leave the same room for the lines.
constexpr long kMcpLimitKiB = kLimitKiB + (8 + 64) * 1024;

std::vector<json> parsedLines(const std::string& output) {
  std::vector<json> replies;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t feed = output.find('\n', start);
    EXPECT_NE(feed, std::string::npos) << "the output does not end with a line feed";
    if (feed == std::string::npos) break;
    replies.push_back(json::parse(output.substr(start, feed - start)));  // throws if not JSON
    start = feed + 1;
  }
  return replies;
}

TEST(OutOfMemory, LineProtocolRepliesWithJsonAndServesTheNextLine) {
  SKIP_WHEN_SANITIZED();
  const std::string slashes(kHuge, '/');
  std::string input = R"({"cmd":"x","id":")" + slashes + "\"}\n";
  input += R"({"cmd":"status","id":2,"pad":")" + std::string(kHuge, 'A') + "\"}\n";
  input += R"({"cmd":"x","id":3,"pad":")" + std::string(kTooLong, 'A') + "\"}\n";
  input += R"({"cmd":"x","id":4})"
           "\n";
  ProcessResult result = runHelper(input, kNoDisplay, std::chrono::seconds(120), {}, kLimitKiB);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  std::vector<json> replies = parsedLines(result.output);
  ASSERT_EQ(replies.size(), 4u);
  // The id echoed whole, from the line, though the reply could not be built.
  EXPECT_TRUE(replies[0]["id"] == slashes) << replies[0]["id"].dump().substr(0, 100);
  EXPECT_EQ(replies[0]["ok"], false);
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_EQ(replies[1]["ok"], true);
  EXPECT_EQ(replies[2], json::parse(R"({"id":null,"ok":false,"error":"std::bad_alloc"})"));
  EXPECT_EQ(replies[3], json::parse(R"({"id":4,"ok":false,"error":"Unknown command \"x\"."})"));
}

TEST(OutOfMemory, McpAnswersWithJsonAndServesTheNextMessage) {
  SKIP_WHEN_SANITIZED();
  const std::string slashes(kHuge, '/');
  std::string input = R"({"jsonrpc":"2.0","id":")" + slashes +
                      R"(","method":"ping"})"
                      "\n";
  input +=
      R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"pad":")" + std::string(kHuge, 'A') + "\"}}\n";
  input +=
      R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"pad":")" + std::string(kTooLong, 'A') + "\"}}\n";
  input += R"({"jsonrpc":"2.0","id":4,"method":"ping"})"
           "\n";
  ProcessResult result = runHelper(input, kNoDisplay, std::chrono::seconds(120), {"--mcp"}, kMcpLimitKiB);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errors, "");
  std::vector<json> replies = parsedLines(result.output);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies[0]["id"] == slashes) << replies[0]["id"].dump().substr(0, 100);
  EXPECT_EQ(replies[0]["error"]["code"], -32603);
  EXPECT_EQ(replies[1], json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  // The short ping is answered as soon as it is read, maybe before the line
  // too long to hold.
  if (replies[2]["id"] == 4) std::swap(replies[2], replies[3]);
  EXPECT_EQ(replies[2], json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,)"
                                    R"("message":"Internal error: out of memory"}})"));
  EXPECT_EQ(replies[3], json::parse(R"({"jsonrpc":"2.0","id":4,"result":{}})"));
}

// The resident set of a running process, in KiB.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(OutOfMemory, LargeBuffersAreGivenBackOnceTheRequestIsAnswered) {
  SKIP_WHEN_SANITIZED();
  const std::string big(200u << 20, 'A');
  struct Case {
    std::vector<std::string> arguments;
    std::string large, small;
  };
  for (const Case& c : std::vector<Case>{
           {{"--mcp"},
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"type","arguments":{"text":")" +
                big + "\"}}}",
            R"({"jsonrpc":"2.0","id":2,"method":"ping"})"},
           {{}, R"({"cmd":"type","id":1,"text":")" + big + "\"}", R"({"cmd":"x","id":2})"},
       }) {
    HelperSession helper(kNoDisplay, c.arguments);
    ASSERT_TRUE(helper.request(c.large, std::chrono::seconds(120)).find("\"id\":1") != std::string::npos);
    // The reader gives its large buffer back before it waits for the next line,
    // so once the small request is answered the large one holds nothing.
    ASSERT_TRUE(helper.request(c.small).find("\"id\":2") != std::string::npos);
    const long resident = residentKiB(helper.pid());
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, 40 * 1024) << (c.arguments.empty() ? "line protocol" : "--mcp");
    EXPECT_EQ(helper.finish(), 0);
  }
}

}  // namespace
}  // namespace tapwright::testing
