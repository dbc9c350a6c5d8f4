#include "platform/image/bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tapwright::image {
namespace {

// Weights are fixed point. Columns are summed first with 8-bit weights, so a
// weight times a byte, and their sum, fit the 16 bits that SIMD multiplies of
// any x86-64 or ARM machine take eight or more at a time; the sums keep 8 bits
// of fraction. Rows then take 14-bit weights over those, in 32 bits.
constexpr int kColumnWeightBits = 8;
constexpr int kRowWeightBits = 14;

// For each of `to` output cells, the run of source cells of [0, from) it
// covers (from `first`, `count` of them) and their shares of its area, in
// `weight[cell * span + k]`; the shares of one output cell add up to exactly
// 1 << bits, so a flat area stays exactly as it was.
struct Taps {
  std::vector<std::int64_t> first;
  std::vector<std::int32_t> count;
  std::vector<std::uint32_t> weight;
  std::size_t span = 1;
};

Taps areaTaps(std::int64_t from, std::int64_t to, int bits) {
  const std::uint32_t one = 1u << bits;
  Taps taps;
  const double step = static_cast<double>(from) / static_cast<double>(to);
  taps.span = std::min(static_cast<std::size_t>(std::ceil(step)) + 1, static_cast<std::size_t>(from));
  taps.first.resize(static_cast<std::size_t>(to));
  taps.count.resize(static_cast<std::size_t>(to));
  taps.weight.assign(static_cast<std::size_t>(to) * taps.span, 0);
  for (std::int64_t out = 0; out < to; ++out) {
    const double begin = static_cast<double>(out) * step;
    const double end = std::min(static_cast<double>(from), begin + step);
    const auto first = std::min(from - 1, static_cast<std::int64_t>(std::floor(begin)));
    const auto last = std::max(first, std::min(from - 1, static_cast<std::int64_t>(std::ceil(end)) - 1));
    std::uint32_t* weights = taps.weight.data() + static_cast<std::size_t>(out) * taps.span;
    std::uint32_t total = 0;
    std::size_t largest = 0;
    std::int32_t count = 0;
    for (std::int64_t i = first; i <= last && static_cast<std::size_t>(count) < taps.span; ++i, ++count) {
      const double overlap = std::min(end, static_cast<double>(i + 1)) - std::max(begin, static_cast<double>(i));
      const double share = end > begin ? std::max(0.0, overlap) / (end - begin) : 1.0;
      weights[count] = static_cast<std::uint32_t>(std::lround(share * one));
      total += weights[count];
      if (weights[count] > weights[largest]) largest = static_cast<std::size_t>(count);
    }
    // Rounding leaves the sum a unit or two off; the largest share takes it up.
    weights[largest] += one - total;
    // The row pass reads all `span` taps of a cell, the ones past its count
    // with weight 0; near the end of the source they are moved to lie
    // before the cell's run rather than past the source's last cell.
    const std::int64_t start = std::max<std::int64_t>(0, std::min(first, from - static_cast<std::int64_t>(taps.span)));
    if (start < first) {
      const auto shift = static_cast<std::size_t>(first - start);
      std::copy_backward(weights, weights + count, weights + count + static_cast<std::ptrdiff_t>(shift));
      std::fill(weights, weights + shift, 0u);
      count += static_cast<std::int32_t>(shift);
    }
    taps.first[static_cast<std::size_t>(out)] = start;
    taps.count[static_cast<std::size_t>(out)] = count;
  }
  return taps;
}

// One output row from the column sums: each pixel the weighted sum of the
// `Span` or fewer source pixels it covers. A span known when compiling lets
// the loop unroll; the taps past a cell's count weigh 0 and stay in the row.
template <std::size_t Span>
void rowPassOf(const Taps& taps, const std::uint16_t* columns, std::uint8_t* out, std::int64_t width) {
  constexpr int kShift = kColumnWeightBits + kRowWeightBits;
  const std::size_t span = Span ? Span : taps.span;
  for (std::int64_t x = 0; x < width; ++x) {
    const auto at = static_cast<std::size_t>(x);
    const std::uint16_t* p = columns + static_cast<std::size_t>(taps.first[at]) * 4;
    const std::uint32_t* weights = taps.weight.data() + at * span;
    std::uint32_t pixel[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < span; ++k, p += 4)
      for (int c = 0; c < 4; ++c) pixel[c] += weights[k] * p[c];
    for (int c = 0; c < 4; ++c)
      out[at * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((pixel[c] + (1u << (kShift - 1))) >> kShift);
  }
}

void rowPass(const Taps& taps, const std::uint16_t* columns, std::uint8_t* out, std::int64_t width) {
  switch (taps.span) {
    case 2: return rowPassOf<2>(taps, columns, out, width);
    case 3: return rowPassOf<3>(taps, columns, out, width);
    case 4: return rowPassOf<4>(taps, columns, out, width);
    default: return rowPassOf<0>(taps, columns, out, width);
  }
}

}  // namespace

namespace {

std::shared_ptr<std::uint8_t> adoptMalloced(std::uint8_t* data) {
  if (!data) throw std::bad_alloc();
  return std::shared_ptr<std::uint8_t>(data, [](std::uint8_t* p) { std::free(p); });
}

}  // namespace

Bitmap::Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order,
               const std::vector<std::uint8_t>& pixels)
    : width_(width),
      height_(height),
      order_(order),
      stride_(static_cast<std::size_t>(width) * 4),
      data_(adoptMalloced(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(pixels.size(), 1))))) {
  std::copy(pixels.begin(), pixels.end(), data_.get());
}

Bitmap::Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order, std::size_t stride,
               std::uint8_t* mallocData)
    : width_(width), height_(height), order_(order), stride_(stride), data_(adoptMalloced(mallocData)) {}

Bitmap::Bitmap(std::int64_t width, std::int64_t height, ChannelOrder order, std::size_t stride,
               std::shared_ptr<std::uint8_t> data)
    : width_(width), height_(height), order_(order), stride_(stride), data_(std::move(data)) {}

std::vector<std::uint8_t> Bitmap::pixels() const {
  std::vector<std::uint8_t> packed;
  const auto rowBytes = static_cast<std::size_t>(width_) * 4;
  packed.reserve(rowBytes * static_cast<std::size_t>(height_));
  for (std::int64_t y = 0; y < height_; ++y) packed.insert(packed.end(), row(y), row(y) + rowBytes);
  return packed;
}

std::unique_ptr<Bitmap> Bitmap::allocate(std::int64_t width, std::int64_t height, ChannelOrder order) {
  const auto stride = static_cast<std::size_t>(width) * 4;
  auto* data = static_cast<std::uint8_t*>(
      std::malloc(std::max<std::size_t>(stride * static_cast<std::size_t>(height), 1)));
  if (!data) return nullptr;
  return std::make_unique<Bitmap>(width, height, order, stride, data);
}

std::unique_ptr<Bitmap> resample(const Bitmap& source, std::int64_t width, std::int64_t height) {
  const Taps horizontal = areaTaps(source.width(), width, kRowWeightBits);
  const Taps vertical = areaTaps(source.height(), height, kColumnWeightBits);
  const auto inStride = static_cast<std::size_t>(source.width()) * 4;

  // Columns first: each output row is the weighted sum of the few source rows
  // it covers, all channels of a whole row at once. The row pass then has
  // only as many rows to go through as the output has, and averages values
  // not yet rounded to bytes. This runs on every screenshot MCP sends.
  auto result = Bitmap::allocate(width, height, source.order());
  if (!result) throw std::bad_alloc();
  std::vector<std::uint16_t> column(inStride);
  for (std::int64_t y = 0; y < height; ++y) {
    const auto cell = static_cast<std::size_t>(y);
    std::fill(column.begin(), column.end(), std::uint16_t{0});
    for (std::int32_t k = 0; k < vertical.count[cell]; ++k) {
      const auto weight =
          static_cast<std::uint16_t>(vertical.weight[cell * vertical.span + static_cast<std::size_t>(k)]);
      const std::uint8_t* in = source.row(vertical.first[cell] + k);
      std::uint16_t* sum = column.data();
      for (std::size_t i = 0; i < inStride; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + weight * in[i]);
    }

    rowPass(horizontal, column.data(), result->row(y), width);
  }
  return result;
}

std::vector<std::uint8_t> toGrey(const Bitmap& bitmap) {
  const auto count = static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height());
  std::vector<std::uint8_t> grey(count);
  const bool bgr = bitmap.order() == ChannelOrder::Bgrx;
  const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
  std::uint8_t* out = grey.data();
  for (std::int64_t row = 0; row < bitmap.height(); ++row) {
    const std::uint8_t* p = bitmap.row(row);
    for (std::int64_t x = 0; x < bitmap.width(); ++x, p += 4) {
      // 0.299, 0.587 and 0.114 in 16-bit fixed point; the three add up to 65536.
      std::uint32_t y = (19595u * p[r] + 38470u * p[1] + 7471u * p[b] + 32768u) >> 16;
      if (!bgr && p[3] != 255) y = (y * p[3] + 255u * (255u - p[3]) + 127u) / 255u;
      *out++ = static_cast<std::uint8_t>(y);
    }
  }
  return grey;
}

}  // namespace tapwright::image
