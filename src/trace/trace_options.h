// What the command line asks of the session recorder.
#pragma once

#include <cstdint>
#include <string>

namespace tapwright {

inline constexpr std::uint64_t kTraceDefaultMaxMegabytes = 1024;
// Far beyond any disk, and small enough that megabytes times 2^20 fits.
inline constexpr std::uint64_t kTraceLargestMaxMegabytes = 1ull << 30;

struct TraceOptions {
  std::string directory;
  bool recordText = false;  // --trace-text: typed text as it was typed
  std::uint64_t maxMegabytes = kTraceDefaultMaxMegabytes;
};

}  // namespace tapwright
