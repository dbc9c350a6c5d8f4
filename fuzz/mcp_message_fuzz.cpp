// libFuzzer target for the MCP message path: any bytes, split into lines as the
// server reads them, go through one session over the fake platform. Every line
// must get at most one answer, and every answer must be one line of JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <simdjson.h>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tapwright::testing::FakePlatform platform;
  script(platform);
  tapwright::HelperState state;
  tapwright::Context context{platform, state};
  tapwright::mcp::McpSession session(context);
  simdjson::dom::parser checker;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    std::size_t feed = input.find('\n');
    std::string_view line = input.substr(0, feed);
    input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    auto answer = session.answer(line);
    if (!answer) continue;
    if (answer->find('\n') != std::string::npos) std::abort();
    if (checker.parse(*answer).error()) std::abort();
  }
  // The virtual clock keeps waits free; recorded calls are dropped with the platform.
  return 0;
}
