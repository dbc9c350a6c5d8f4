#include "platform/image/bitmap.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tapwright::image {
namespace {

struct Tap {
  std::int64_t index;
  float weight;
};

// For each of `to` output cells, the source cells of [0, from) it covers and
// their shares of its area; the shares of one output cell add up to 1.
std::vector<std::vector<Tap>> areaTaps(std::int64_t from, std::int64_t to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  double step = static_cast<double>(from) / static_cast<double>(to);
  for (std::int64_t out = 0; out < to; ++out) {
    double begin = static_cast<double>(out) * step;
    double end = std::min(static_cast<double>(from), begin + step);
    auto first = static_cast<std::int64_t>(std::floor(begin));
    auto last = std::min(from - 1, static_cast<std::int64_t>(std::ceil(end)) - 1);
    auto& cell = taps[static_cast<std::size_t>(out)];
    for (std::int64_t i = first; i <= std::max(first, last); ++i) {
      double overlap = std::min(end, static_cast<double>(i + 1)) - std::max(begin, static_cast<double>(i));
      if (overlap > 0) cell.push_back(Tap{i, static_cast<float>(overlap / (end - begin))});
    }
    if (cell.empty()) cell.push_back(Tap{std::min(first, from - 1), 1.0f});
  }
  return taps;
}

std::uint8_t toByte(float value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); }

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
  auto horizontal = areaTaps(source.width(), width);
  auto vertical = areaTaps(source.height(), height);
  const auto outStride = static_cast<std::size_t>(width) * 4;

  // Rows first, into floats, so the second pass averages unrounded values.
  std::vector<float> rows(static_cast<std::size_t>(source.height()) * outStride);
  for (std::int64_t y = 0; y < source.height(); ++y) {
    const std::uint8_t* in = source.row(y);
    float* out = rows.data() + static_cast<std::size_t>(y) * outStride;
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& tap : horizontal[static_cast<std::size_t>(x)]) {
        const std::uint8_t* p = in + tap.index * 4;
        for (int c = 0; c < 4; ++c) sum[c] += tap.weight * p[c];
      }
      std::copy(sum, sum + 4, out);
    }
  }

  auto result = Bitmap::allocate(width, height, source.order());
  if (!result) throw std::bad_alloc();
  std::vector<float> sum(outStride);
  for (std::int64_t y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (const Tap& tap : vertical[static_cast<std::size_t>(y)]) {
      const float* in = rows.data() + static_cast<std::size_t>(tap.index) * outStride;
      for (std::size_t i = 0; i < outStride; ++i) sum[i] += tap.weight * in[i];
    }
    std::uint8_t* out = result->row(y);
    for (std::size_t i = 0; i < outStride; ++i) out[i] = toByte(sum[i]);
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
