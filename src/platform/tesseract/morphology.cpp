/*
 * Takes running minima and maxima along rows and columns and builds from them a map of how
 * strongly thin strokes stand out from their background. inkContrast runs each extreme over all
 * rows, then over all columns of that result, which gives a square window. Two such passes of
 * opposite kind estimate the background, and the difference from the pixel is the contrast.
 * Buffers are per thread, so calls on different threads share no state.
 */
#include "platform/tesseract/morphology.h"

#include <algorithm>

namespace tapwright::ocr {

namespace {

// Needs n of at least 1, since the end values are read for padding. The input is copied before
// anything is written, so `out` may overlap `in`.
template <bool kMaximum>
void runningExtremeOf(const std::uint8_t* in, std::ptrdiff_t inStride, std::uint8_t* out,
                      std::ptrdiff_t outStride, std::int64_t n, std::int64_t half) {
  // Kept between calls to save an allocation for each row and column; old contents do no harm, as
  // every element is overwritten.
  thread_local std::vector<std::uint8_t> padded, forward, backward;
  const auto pick = [](std::uint8_t a, std::uint8_t b) { return kMaximum ? std::max(a, b) : std::min(a, b); };
  const std::int64_t window = 2 * half + 1;
  const auto total = static_cast<std::size_t>(n + 2 * half);
  padded.resize(total);
  forward.resize(total);
  backward.resize(total);
  std::uint8_t* p = padded.data() + half;
  if (inStride == 1) {
    std::copy(in, in + n, p);
  } else {
    for (std::int64_t i = 0; i < n; ++i) p[i] = in[i * inStride];
  }
  // Beyond the ends the edge values go on: a run that meets the image's edge
  // is not known to end there, so it is not taken for a narrow one.
  std::fill(padded.begin(), padded.begin() + half, p[0]);
  std::fill(padded.begin() + half + n, padded.end(), p[n - 1]);
  const std::uint8_t* v = padded.data();
  std::uint8_t* f = forward.data();
  std::uint8_t* b = backward.data();
  // Within each block, f runs from the block's start and b from its end.
  for (std::size_t start = 0; start < total; start += static_cast<std::size_t>(window)) {
    const std::size_t end = std::min(total, start + static_cast<std::size_t>(window));
    f[start] = v[start];
    for (std::size_t i = start + 1; i < end; ++i) f[i] = pick(f[i - 1], v[i]);
    b[end - 1] = v[end - 1];
    for (std::size_t i = end - 1; i > start; --i) b[i - 1] = pick(b[i], v[i - 1]);
  }
  // In padded indices the window is [i, i + 2 * half], one block long, so it touches at most two
  // blocks. With half = 1 and i = 1, b[1] covers 1 to 2 and f[3] covers 3.
  const auto span = static_cast<std::size_t>(2 * half);
  if (outStride == 1) {
    for (std::int64_t i = 0; i < n; ++i) out[i] = pick(b[i], f[static_cast<std::size_t>(i) + span]);
  } else {
    for (std::int64_t i = 0; i < n; ++i)
      out[i * outStride] = pick(b[i], f[static_cast<std::size_t>(i) + span]);
  }
}

}  // namespace

void runningExtreme(const std::uint8_t* in, std::ptrdiff_t inStride, std::uint8_t* out,
                    std::ptrdiff_t outStride, std::int64_t n, std::int64_t half, bool maximum) {
  if (maximum) {
    runningExtremeOf<true>(in, inStride, out, outStride, n, half);
  } else {
    runningExtremeOf<false>(in, inStride, out, outStride, n, half);
  }
}

std::vector<std::uint8_t> inkContrast(const std::uint8_t* grey, std::int64_t width, std::int64_t height,
                                      std::int64_t half, bool lightInk) {
  const auto count = static_cast<std::size_t>(width * height);
  std::vector<std::uint8_t> a(count), b(count);
  // A square window, as a row pass then a column pass.
  auto square = [&](const std::uint8_t* in, std::uint8_t* out, std::uint8_t* scratch, bool maximum) {
    for (std::int64_t y = 0; y < height; ++y)
      runningExtreme(in + y * width, 1, scratch + y * width, 1, width, half, maximum);
    for (std::int64_t x = 0; x < width; ++x)
      runningExtreme(scratch + x, width, out + x, width, height, half, maximum);
  };
  // Closing (dark ink): maximum, then minimum; opening (light ink): the reverse.
  square(grey, a.data(), b.data(), !lightInk);
  // In place: the row pass has moved everything to b before the column pass writes a.
  square(a.data(), a.data(), b.data(), lightInk);
  // A dark stroke of 40 whose closing is 200 gives 160. b, no longer needed as scratch, takes the
  // result.
  for (std::size_t i = 0; i < count; ++i) {
    const int contrast = lightInk ? grey[i] - a[i] : a[i] - grey[i];
    b[i] = static_cast<std::uint8_t>(std::max(0, contrast));
  }
  return b;
}

}  // namespace tapwright::ocr
