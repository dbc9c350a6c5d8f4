// Request lines, any bytes at all, through the request loop and `handle` on
// the recording fake desktop: every line gets exactly one reply, each reply is
// one line holding one valid JSON object, and a line is served as a request
// exactly when it is one JSON object, as two independent parsers judge it.
#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/request_loop.h"
#include "fake/fake_platform.h"
#include "platform/platform_error.h"

namespace {

using tapwright::testing::FakePlatform;

// The fake records every event and never sleeps, so a request for an hour-long
// swipe or a long text would grow its record without end: past a budget the
// desktop refuses, as a platform may.
class BudgetedDesktop : public FakePlatform {
 public:
  void postEvent(tapwright::Event& event) override {
    spend();
    FakePlatform::postEvent(event);
  }
  void sleepMicroseconds(std::uint32_t microseconds) override {
    spend();
    FakePlatform::sleepMicroseconds(microseconds);
  }

 private:
  void spend() {
    if (++spent_ > 2000) throw tapwright::PlatformError("The fuzzing desktop's event budget is spent.");
  }
  int spent_ = 0;
};

constexpr std::string_view kInvalidReply = R"({"ok":false,"error":"Invalid JSON request."})";

// What the two reference parsers say of one line where they are sure: simdjson
// (64-bit integers only, no lone surrogates, shallower nesting) accepts less
// than the helper, so an object it accepts must be served; nlohmann accepts
// more (numbers out of range, a byte-order mark) but refuses lone surrogates,
// so a line it refuses must be refused unless it has one.
void checkVerdict(std::string_view line, std::string_view reply) {
  const bool refused = reply == kInvalidReply;
  static simdjson::dom::parser parser;
  simdjson::padded_string padded(line);
  auto parsed = parser.parse(padded);
  if (!parsed.error() && parsed.value_unsafe().is_object() && refused) std::abort();
  const bool mayHoldSurrogate = line.find("\\ud") != line.npos || line.find("\\uD") != line.npos;
  if (!mayHoldSurrogate && !nlohmann::json::accept(line) && !refused) std::abort();
}

int fileWith(const std::uint8_t* data, std::size_t size) {
  int fd = memfd_create("fuzz", 0);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents(int fd) {
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BudgetedDesktop platform;
  platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  platform.windows = std::vector{tapwright::testing::windowEntry(7, 0, {100, 50, 390, 844}, 31)};
  platform.accessibilityTrusted = true;
  platform.screenCaptureAllowed = true;
  tapwright::HelperState state;
  state.mirroringBundleId = "com.apple.ScreenContinuity";
  state.lastScale = 2.0;
  state.eventSource = platform.createEventSource();
  tapwright::Context context{platform, state};

  int input = fileWith(data, size);
  int output = memfd_create("replies", 0);
  if (tapwright::serveRequests(context, input, output) != tapwright::LoopEnd::EndOfInput) std::abort();
  std::string replies = contents(output);
  close(input);
  close(output);

  // As many replies as lines: a last line without its line feed counts.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++lines;
  std::size_t start = 0;
  std::size_t lineStart = 0;
  std::size_t count = 0;
  for (std::size_t end; (end = replies.find('\n', start)) != std::string::npos; start = end + 1, ++count) {
    std::string_view reply(replies.data() + start, end - start);
    if (!nlohmann::json::accept(reply)) std::abort();
    if (reply.empty() || reply.front() != '{') std::abort();
    if (lineStart > text.size()) std::abort();  // more replies than lines
    std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    checkVerdict(line, reply);
    lineStart = lineEnd + 1;
  }
  if (start != replies.size() || count != lines) std::abort();
  return 0;
}
