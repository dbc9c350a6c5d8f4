// Request lines, any bytes at all, through the request loop and `handle` on
// the recording fake desktop: every line gets exactly one reply, and each
// reply is one line holding one valid JSON object.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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
  std::size_t count = 0;
  for (std::size_t end; (end = replies.find('\n', start)) != std::string::npos; start = end + 1, ++count) {
    std::string_view reply(replies.data() + start, end - start);
    if (!nlohmann::json::accept(reply)) std::abort();
    if (reply.empty() || reply.front() != '{') std::abort();
  }
  if (start != replies.size() || count != lines) std::abort();
  return 0;
}
