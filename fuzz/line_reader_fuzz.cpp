// The line reader over input that arrives in chunks of any size: it hands out
// exactly the lines a plain split gives, each followed by readable padding.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/line_reader.h"

namespace {

constexpr std::size_t kPadding = 64;

// The lines of `text` as the reader should hand them out.
std::vector<std::string> expectedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each packet of a sequenced-packet socket comes out of one read, so the
  // reader sees the input cut exactly where the fuzzer cuts it.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) std::abort();
  FuzzedDataProvider provider(data, size);
  std::string all;
  while (provider.remaining_bytes() > 0 && all.size() < 100000) {
    std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(1, 4096);
    std::string chunk = provider.ConsumeBytesAsString(length);
    if (chunk.empty()) break;  // an empty packet would read as the end of input
    if (write(pair[0], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    all += chunk;
  }
  shutdown(pair[0], SHUT_WR);

  std::vector<std::string> got;
  {
    tapwright::LineReader reader(pair[1], kPadding);
    std::string_view line;
    for (;;) {
      auto status = reader.next(line);
      if (status == tapwright::LineReader::Status::End) break;
      if (status != tapwright::LineReader::Status::Line) std::abort();
      // The padding after the line is readable (the sanitizer checks it).
      volatile char last = line.data()[line.size() + kPadding - 1];
      (void)last;
      got.emplace_back(line);
    }
  }
  close(pair[0]);
  close(pair[1]);
  if (got != expectedLines(all)) std::abort();
  return 0;
}
