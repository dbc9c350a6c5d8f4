// libFuzzer target for the MCP message path: any bytes, split into lines as the
// server reads them, go through one session over the fake platform. Every line
// must get at most one answer, and every answer must be one line of JSON (ids
// of any width included, which is why nlohmann judges it). A line is a parse
// error exactly when it is not JSON, as two independent parsers judge it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "mcp/mcp_session.h"

namespace {

// A desktop where the window exists and capture works, so tool calls reach
// the core instead of stopping at the first check.
void script(tapwright::testing::FakePlatform& platform) {
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  platform.windows = std::vector{tapwright::testing::windowEntry(7, 0, {100, 50, 400, 800}, 31)};
  platform.shareable = {tapwright::ShareableWindow{31}};
  platform.screenList = {tapwright::Screen{{0, 0, 2000, 2000}, 2.0}};
  platform.decodable[*platform.pngBytes] = {800, 1600};
  platform.accessibilityTrusted = true;
  platform.observations = {{tapwright::RecognizedText{"Settings", 0.9f}, {0.1, 0.8, 0.2, 0.05}}};
}

constexpr std::string_view kParseError =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";

// What the two reference parsers say where they are sure: simdjson (64-bit
// integers only, no lone surrogates) accepts less than the session, so a line
// it accepts must not be a parse error; nlohmann accepts more (numbers out of
// range, a byte-order mark) but refuses lone surrogates and integers too wide
// for a 64-bit float, so a line it refuses must be one unless it may hold
// either.
bool hasLongDigitRun(std::string_view line) {
  std::size_t run = 0;
  for (char c : line) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 300) return true;
  }
  return false;
}

// The text with every run of 300 digits or more cut to one digit "1": valid
// JSON stays valid and invalid stays invalid, and nlohmann can judge an
// answer that echoes an integer too wide for it.
std::string withShortDigitRuns(std::string_view text) {
  std::string out;
  std::size_t run = 0;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    run = digit ? run + 1 : 0;
    if (run == 300) {
      out.resize(out.size() - 299);
      out += '1';
    } else if (run < 300) {
      out += c;
    }
  }
  return out;
}

void checkVerdict(std::string_view line, const std::optional<std::string>& answer) {
  const bool parseError = answer && *answer == kParseError;
  static simdjson::dom::parser parser;
  simdjson::padded_string padded(line);
  if (!parser.parse(padded).error() && parseError) std::abort();
  const bool mayHoldSurrogate = line.find("\\ud") != line.npos || line.find("\\uD") != line.npos;
  if (!mayHoldSurrogate && !hasLongDigitRun(line) && !nlohmann::json::accept(line) && !parseError)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tapwright::testing::FakePlatform platform;
  script(platform);
  tapwright::HelperState state;
  tapwright::Context context{platform, state};
  tapwright::mcp::McpSession session(context);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    std::size_t feed = input.find('\n');
    std::string_view line = input.substr(0, feed);
    input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    auto answer = session.answer(line);
    checkVerdict(line, answer);
    if (!answer) continue;
    if (answer->find('\n') != std::string::npos) std::abort();
    if (!nlohmann::json::accept(withShortDigitRuns(*answer))) std::abort();
  }
  // The virtual clock keeps waits free; recorded calls are dropped with the platform.
  return 0;
}
