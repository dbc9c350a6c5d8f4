// --trace on a real X server: a session against the stand-in recorded through
// the MCP front end, then the trace's index.html opened from the file system
// in Debian's headless chromium (puppeteer-core, pinned in tests/browser,
// installed with `npm ci` there), and what the page shows read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "integration/input_support.h"
#include "integration/x_session.h"

namespace tapwright::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kBrowserTools = fs::path(TAPWRIGHT_SOURCE_DIR) / "tests" / "browser";
constexpr const char* kChromium = "/usr/bin/chromium";
// What the session types: it must appear nowhere in the trace.
constexpr const char* kSecret = "hunter2-orbit";

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A directory of the test's own, removed afterwards.
struct TemporaryDirectory {
  TemporaryDirectory() {
    char pattern[] = "/tmp/tapwright-trace-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Runs the viewer script on a trace; its report.
json viewTrace(const fs::path& trace, int step, const std::string& picture = "") {
  std::string command = "node " + quoted((kBrowserTools / "view_trace.mjs").string()) + " " +
                        quoted(trace.string()) + " --step " + std::to_string(step) + " --chromium " +
                        kChromium;
  if (!picture.empty()) command += " --picture " + quoted(picture);
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return json{{"failure", "popen"}};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  json report = json::parse(output.substr(0, output.find('\n')), nullptr, false);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.is_discarded())
    return json{{"failure", output}};
  return report;
}

std::string mcpCall(int id, const std::string& tool, const json& arguments) {
  return json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", arguments}}}}
      .dump();
}

void startMcp(HelperSession& helper) {
  helper.request(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                 R"("capabilities":{},"clientInfo":{"name":"trace-test","version":"1"}}})");
  helper.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

json result(const std::string& answer) {
  json parsed = json::parse(answer, nullptr, false);
  return parsed.is_discarded() ? json() : parsed["result"];
}

// Every byte of every file under `directory`.
std::string everything(const fs::path& directory) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

bool browserReady() {
  return fs::exists(kBrowserTools / "node_modules" / "puppeteer-core") && fs::exists(kChromium);
}

TEST(TraceViewer, RecordsAnMcpSessionThatOpensFromTheFileSystem) {
  ASSERT_TRUE(browserReady()) << "run `npm ci` in " << kBrowserTools << " and install chromium";
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  TemporaryDirectory temporary;
  const fs::path trace = temporary.path / "trace";

  json tapped;
  {
    HelperSession helper({}, {"--mcp", "--trace", trace.string()});
    startMcp(helper);
    ASSERT_FALSE(result(helper.request(mcpCall(1, "launch", json::object()))).value("isError", false));
    json shot = result(helper.request(mcpCall(2, "screenshot", json::object())));
    ASSERT_FALSE(shot.value("isError", false)) << shot.dump().substr(0, 400);
    json ocr = result(helper.request(mcpCall(3, "ocr", json::object())));
    ASSERT_FALSE(ocr.value("isError", false)) << ocr.dump();
    tapped = result(helper.request(mcpCall(4, "tap_text", {{"text", "Settings"}})));
    ASSERT_FALSE(tapped.value("isError", false)) << tapped.dump();
    json swiped =
        result(helper.request(mcpCall(5, "swipe", {{"x1", 200}, {"y1", 600}, {"x2", 200}, {"y2", 300}})));
    ASSERT_FALSE(swiped.value("isError", false)) << swiped.dump();
    json typed = result(helper.request(mcpCall(6, "type", {{"text", kSecret}})));
    ASSERT_FALSE(typed.value("isError", false)) << typed.dump();
    EXPECT_EQ(helper.finish(), 0);
  }

  // Private to the user: the directory 0700, every file 0600.
  struct stat status {};
  ASSERT_EQ(::stat(trace.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  for (const auto& entry : fs::recursive_directory_iterator(trace)) {
    ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, entry.is_directory() ? 0700u : 0600u) << entry.path();
  }
  // The screenshot, and those ocr and tap_text took of their own, stored
  // once each: alike ones (the stand-in does not change between them) are
  // one file.
  std::size_t images = std::distance(fs::directory_iterator(trace / "images"), fs::directory_iterator());
  EXPECT_GE(images, 1u);
  EXPECT_LE(images, 3u);
  EXPECT_EQ(everything(trace).find(kSecret), std::string::npos);

  // Step 5 (from 0) is tap_text: the initialize, its notification, launch,
  // screenshot and ocr come before it.
  const std::string picture = (fs::current_path() / "trace-viewer.png").string();
  json report = viewTrace(trace, 5, picture);
  ASSERT_FALSE(report.contains("failure")) << report["failure"];
  EXPECT_EQ(report["consoleErrors"], json::array()) << report.dump();
  EXPECT_EQ(report["pageErrors"], json::array()) << report.dump();
  EXPECT_EQ(report["failedRequests"], json::array()) << report.dump();
  std::vector<std::string> commands;
  for (const json& step : report["steps"]) commands.push_back(step["command"]);
  EXPECT_EQ(commands, (std::vector<std::string>{"initialize", "notifications/initialized", "launch",
                                                "screenshot", "ocr", "tap_text", "swipe", "type"}));
  for (std::size_t i = 2; i < report["steps"].size(); ++i) EXPECT_EQ(report["steps"][i]["result"], "ok") << i;
  EXPECT_EQ(report["selected"], 5);
  ASSERT_TRUE(report["marker"].is_object()) << report.dump();
  const json& centre = tapped["structuredContent"]["centre"];
  EXPECT_NEAR(report["marker"]["x"].get<double>(), centre["x"].get<double>(), 1.5) << report.dump();
  EXPECT_NEAR(report["marker"]["y"].get<double>(), centre["y"].get<double>(), 1.5) << report.dump();
  EXPECT_FALSE(report["marker"]["long"].get<bool>());
  EXPECT_GT(report["boxes"].get<int>(), 3) << "the OCR boxes of tap_text's own reading";
  EXPECT_GT(report["image"]["naturalWidth"].get<int>(), 0);
  EXPECT_NE(report["detail"].get<std::string>().find("Step 6: tap_text"), std::string::npos)
      << report["detail"];
  json typeStep = viewTrace(trace, 7);
  EXPECT_NE(typeStep["detail"].get<std::string>().find("<" + std::to_string(std::string(kSecret).size()) +
                                                       " characters, not recorded>"),
            std::string::npos)
      << typeStep.dump();
}

TEST(TraceViewer, ATraceCutShortByKillStillOpens) {
  ASSERT_TRUE(browserReady()) << "run `npm ci` in " << kBrowserTools << " and install chromium";
  XSession x;
  StandInLog log;
  ChildProcess standIn = x.startStandIn({"--log", log.path()});
  TemporaryDirectory temporary;
  const fs::path trace = temporary.path / "trace";
  {
    HelperSession helper({}, {"--trace", trace.string()});
    helper.request(R"({"cmd":"screenshot","id":1})");
    helper.request(R"({"cmd":"tap","id":2,"x":100,"y":100})");
    // Killed in the middle of a long swipe: its step has no reply and is not
    // in the trace; the two before it are.
    helper.send(R"({"cmd":"swipe","id":3,"x1":100,"y1":600,"x2":100,"y2":200,"ms":4000})");
    log.waitFor("button-press", 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    helper.killAbruptly();
  }
  json report = viewTrace(trace, 1);
  ASSERT_FALSE(report.contains("failure")) << report["failure"];
  EXPECT_EQ(report["consoleErrors"], json::array()) << report.dump();
  EXPECT_EQ(report["pageErrors"], json::array()) << report.dump();
  ASSERT_EQ(report["steps"].size(), 2u) << report.dump();
  EXPECT_EQ(report["steps"][0]["command"], "screenshot");
  EXPECT_EQ(report["steps"][1]["command"], "tap");
  ASSERT_TRUE(report["marker"].is_object()) << report.dump();
  EXPECT_NEAR(report["marker"]["x"].get<double>(), 100, 1.5);
  EXPECT_NEAR(report["marker"]["y"].get<double>(), 100, 1.5);
}

}  // namespace
}  // namespace tapwright::testing
