// `--mcp` driven by the official MCP TypeScript SDK client (pinned in
// tests/mcp_client/package-lock.json, installed with `npm ci` there) against
// the stand-in on a private X server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>
#include <string>

#include "integration/input_support.h"
#include "integration/x_session.h"

namespace tapwright::testing {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs one of the client scripts against a stand-in started with `standInArguments`.
void runClientScript(const std::string& script, std::vector<std::string> standInArguments, int width, int height) {
  const fs::path client = fs::path(TAPWRIGHT_SOURCE_DIR) / "tests" / "mcp_client";
  ASSERT_TRUE(fs::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client is not installed: run `npm ci` in " << client;
  XSession x;
  StandInLog log;
  standInArguments.insert(standInArguments.end(), {"--log", log.path()});
  ChildProcess standIn = x.startStandIn(standInArguments);

  std::string command = "node " + quoted((client / script).string()) + " " + quoted(TAPWRIGHT_BINARY) + " " +
                        quoted(log.path()) + " " + std::to_string(width) + " " + std::to_string(height) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output << "\nstand-in log:\n" << log.text();
  EXPECT_NE(output.find("all ok"), std::string::npos) << output;
  std::cout << output;
}

TEST(McpClient, OfficialSdkClientSeesAndOperatesTheStandIn) {
  // The stand-in's window is 390 x 844 points; the X server's scale is 1.
  runClientScript("drive_standin.mjs", {}, 390, 844);
}

// A phone screen full of photos in a window larger than hosts take (800 x
// 1700): the image comes scaled to 1568 on its long side, as a JPEG within
// the answer limit, and taps in its pixels land where it shows them; calls
// can be cancelled and pings are answered while one runs.
TEST(McpClient, PhotoScreenFitsHostsAndCallsCanBeCancelled) {
  runClientScript("drive_photos.mjs", {"--photos", "--size", "800x1700"}, 800, 1700);
}

}  // namespace
}  // namespace tapwright::testing
