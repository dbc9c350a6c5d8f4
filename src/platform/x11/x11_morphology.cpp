#include "platform/x11/x11_morphology.h"

#include <algorithm>

namespace tapwright::x11 {

void runningExtreme(const std::uint8_t* in, std::ptrdiff_t inStride, std::uint8_t* out, std::ptrdiff_t outStride,
                    std::int64_t n, std::int64_t half, bool maximum) {
  thread_local std::vector<std::uint8_t> forward, backward;
  const std::int64_t window = 2 * half + 1;
  const std::uint8_t neutral = maximum ? 0 : 255;
  const std::int64_t padded = n + 2 * half;
  forward.resize(static_cast<std::size_t>(padded));
  backward.resize(static_cast<std::size_t>(padded));
  auto value = [&](std::int64_t i) { return i < half || i >= n + half ? neutral : in[(i - half) * inStride]; };
  auto pick = [maximum](std::uint8_t a, std::uint8_t b) { return maximum ? std::max(a, b) : std::min(a, b); };
  for (std::int64_t i = 0; i < padded; ++i)
    forward[static_cast<std::size_t>(i)] =
        i % window == 0 ? value(i) : pick(forward[static_cast<std::size_t>(i - 1)], value(i));
  for (std::int64_t i = padded - 1; i >= 0; --i)
    backward[static_cast<std::size_t>(i)] = (i % window == window - 1 || i == padded - 1)
                                                ? value(i)
                                                : pick(backward[static_cast<std::size_t>(i + 1)], value(i));
  for (std::int64_t i = 0; i < n; ++i)
    out[i * outStride] = pick(backward[static_cast<std::size_t>(i)], forward[static_cast<std::size_t>(i + 2 * half)]);
}

std::vector<std::uint8_t> inkContrast(const std::uint8_t* grey, std::int64_t width, std::int64_t height,
                                      std::int64_t half, bool lightInk) {
  const auto count = static_cast<std::size_t>(width * height);
  std::vector<std::uint8_t> a(count), b(count);
  // A square window, as a row pass then a column pass.
  auto square = [&](const std::uint8_t* in, std::uint8_t* out, std::uint8_t* scratch, bool maximum) {
    for (std::int64_t y = 0; y < height; ++y)
      runningExtreme(in + y * width, 1, scratch + y * width, 1, width, half, maximum);
    for (std::int64_t x = 0; x < width; ++x) runningExtreme(scratch + x, width, out + x, width, height, half, maximum);
  };
  // Closing (dark ink): maximum, then minimum; opening (light ink): the reverse.
  square(grey, a.data(), b.data(), !lightInk);
  square(a.data(), a.data(), b.data(), lightInk);
  for (std::size_t i = 0; i < count; ++i) {
    const int contrast = lightInk ? grey[i] - a[i] : a[i] - grey[i];
    b[i] = static_cast<std::uint8_t>(std::max(0, contrast));
  }
  return b;
}

}  // namespace tapwright::x11
