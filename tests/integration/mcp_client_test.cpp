// `--mcp` driven by the official MCP TypeScript SDK client (pinned in
// tests/mcp_client/package-lock.json, installed with `npm ci` there) against
// the stand-in on a private X server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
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

TEST(McpClient, OfficialSdkClientSeesAndOperatesTheStandIn) {
  const fs::path client = fs::path(TAPWRIGHT_SOURCE_DIR) / "tests" / "mcp_client";
  ASSERT_TRUE(fs::exists(client / "node_modules" / "@modelcontextprotocol" / "sdk"))
      << "the MCP client is not installed: run `npm ci` in " << client;
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path()});

  // The stand-in's window is 390 x 844 points; the X server's scale is 1.
  std::string command = "node " + quoted((client / "drive_standin.mjs").string()) + " " +
                        quoted(TAPWRIGHT_BINARY) + " " + quoted(log.path()) + " 390 844 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output << "\nstand-in log:\n" << log.text();
  EXPECT_NE(output.find("all ok"), std::string::npos) << output;
}

}  // namespace
}  // namespace tapwright::testing
