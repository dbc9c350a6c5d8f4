#include "platform/tesseract/line_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/tesseract/morphology.h"

namespace tapwright::ocr {
namespace {

// Tesseract's LSTM reads lines scaled to 36 rows; below about 20 rows of text
// it loses strokes, far above it spends time on pixels it throws away.
constexpr double kSmallestLine = 28;
constexpr double kLargestLine = 40;
constexpr int kInkContrast = 40;
// The smallest half-window of the ink contrast, for the smallest print.
constexpr std::int64_t kNarrowestWindow = 5;
// A crop of more pixels than this is shrunk to the engine's size before it is
// prepared. No line of a phone screen comes near it (a whole screen is
// smaller); what does is a pattern that a huge image holds from edge to edge,
// read as one stretch, whose preparation at full size would take several
// times the image's own memory.
constexpr std::int64_t kLargestPreparedCrop = 4'000'000;

// Bilinear resampling of a grey image; enough for the factors used here (up
// to about 3 for small print, down to about a third for large titles, with
// the engine's own smoothing after it).
// `in` holds h rows of w pixels, `stride` pixels apart.
LineImage resize(const std::uint8_t* in, std::int64_t stride, std::int64_t w, std::int64_t h, double factor) {
  LineImage out;
  out.width =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::lround(static_cast<double>(w) * factor)));
  out.height =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::lround(static_cast<double>(h) * factor)));
  out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
  const double sx = static_cast<double>(w) / static_cast<double>(out.width);
  const double sy = static_cast<double>(h) / static_cast<double>(out.height);
  // Shrinking by more than two averages boxes first, so that thin strokes are
  // not skipped between samples.
  if (factor < 0.5) {
    for (std::int64_t y = 0; y < out.height; ++y) {
      const auto y0 = static_cast<std::int64_t>(static_cast<double>(y) * sy);
      const auto y1 =
          std::max(y0 + 1, std::min(h, static_cast<std::int64_t>(static_cast<double>(y + 1) * sy)));
      for (std::int64_t x = 0; x < out.width; ++x) {
        const auto x0 = static_cast<std::int64_t>(static_cast<double>(x) * sx);
        const auto x1 =
            std::max(x0 + 1, std::min(w, static_cast<std::int64_t>(static_cast<double>(x + 1) * sx)));
        std::uint64_t sum = 0;
        for (std::int64_t yy = y0; yy < y1; ++yy)
          for (std::int64_t xx = x0; xx < x1; ++xx) sum += in[yy * stride + xx];
        out.pixels[static_cast<std::size_t>(y * out.width + x)] =
            static_cast<std::uint8_t>(sum / static_cast<std::uint64_t>((y1 - y0) * (x1 - x0)));
      }
    }
    return out;
  }
  for (std::int64_t y = 0; y < out.height; ++y) {
    const double fy = std::clamp((static_cast<double>(y) + 0.5) * sy - 0.5, 0.0, static_cast<double>(h - 1));
    const auto y0 = static_cast<std::int64_t>(fy);
    const std::int64_t y1 = std::min(y0 + 1, h - 1);
    const double wy = fy - static_cast<double>(y0);
    for (std::int64_t x = 0; x < out.width; ++x) {
      const double fx =
          std::clamp((static_cast<double>(x) + 0.5) * sx - 0.5, 0.0, static_cast<double>(w - 1));
      const auto x0 = static_cast<std::int64_t>(fx);
      const std::int64_t x1 = std::min(x0 + 1, w - 1);
      const double wx = fx - static_cast<double>(x0);
      const double top = in[y0 * stride + x0] * (1 - wx) + in[y0 * stride + x1] * wx;
      const double bottom = in[y1 * stride + x0] * (1 - wx) + in[y1 * stride + x1] * wx;
      out.pixels[static_cast<std::size_t>(y * out.width + x)] =
          static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
    }
  }
  return out;
}

// Ink that reaches the edge of the crop belongs to something around the
// stretch (a neighbour's stroke, the corner of a badge's circle), not to the
// stretch, whose strokes lie a margin inside: it is cleared, with everything
// joined to it.
void clearBorderInk(std::vector<std::uint8_t>& contrast, std::int64_t w, std::int64_t h) {
  constexpr std::uint8_t kFaintest = 24;
  std::vector<std::int64_t> stack;
  auto push = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::uint8_t& c = contrast[static_cast<std::size_t>(y * w + x)];
    if (c < kFaintest) return;
    c = 0;
    stack.push_back(y * w + x);
  };
  for (std::int64_t x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
  for (std::int64_t y = 0; y < h; ++y) push(0, y), push(w - 1, y);
  while (!stack.empty()) {
    const std::int64_t i = stack.back();
    stack.pop_back();
    const std::int64_t x = i % w, y = i / w;
    for (std::int64_t dy = -1; dy <= 1; ++dy)
      for (std::int64_t dx = -1; dx <= 1; ++dx) push(x + dx, y + dy);
  }
}

}  // namespace

bool inkIsLight(std::span<const std::uint8_t> grey, std::int64_t width, const StrokeMask& strokes,
                const PixelRect& text) {
  // The surround: what lies in the margin just outside the stretch.
  const std::int64_t height = strokes.height();
  const std::int64_t margin = std::max<std::int64_t>(3, text.height() / 4);
  const PixelRect crop{std::max<std::int64_t>(0, text.left - margin),
                       std::max<std::int64_t>(0, text.top - margin), std::min(width, text.right + margin),
                       std::min(height, text.bottom + margin)};
  std::array<std::uint32_t, 256> histogram{};
  std::uint64_t count = 0;
  for (std::int64_t y = crop.top; y < crop.bottom; ++y) {
    const std::uint8_t* row = grey.data() + y * width;
    for (std::int64_t x = crop.left; x < crop.right; ++x) {
      if (y >= text.top && y < text.bottom && x >= text.left && x < text.right) continue;
      ++histogram[row[x]];
      ++count;
    }
  }
  if (count == 0) {
    for (std::int64_t y = text.top; y < text.bottom; ++y)
      for (std::int64_t x = text.left; x < text.right; ++x)
        ++histogram[grey[static_cast<std::size_t>(y * width + x)]];
    count = static_cast<std::uint64_t>(text.width() * text.height());
  }
  int surround = 0;
  for (std::uint64_t seen = 0; surround < 255; ++surround) {
    seen += histogram[static_cast<std::size_t>(surround)];
    if (seen * 2 >= count) break;
  }
  std::uint64_t lighter = 0, darker = 0;
  for (std::int64_t y = text.top; y < text.bottom; ++y) {
    const std::uint8_t* row = grey.data() + y * width;
    for (std::int64_t x = text.left; x < text.right; ++x) {
      if (!strokes.at(x, y)) continue;
      lighter += row[x] - surround >= kInkContrast;
      darker += surround - row[x] >= kInkContrast;
    }
  }
  return lighter > darker;
}

namespace {

// Only the strokes, dark on white: the panel, badge or picture behind them
// and the edges of shapes around them are gone, so the engine neither reads
// them as letters (a badge's circle as brackets) nor thresholds the text
// together with them.
void keepOnlyStrokes(LineImage& line, std::int64_t half, bool lightInk) {
  std::vector<std::uint8_t> contrast =
      inkContrast(line.pixels.data(), line.width, line.height, half, lightInk);
  clearBorderInk(contrast, line.width, line.height);
  std::array<std::uint32_t, 256> histogram{};
  for (std::uint8_t c : contrast) ++histogram[c];
  // Full ink at the contrast that only the darkest hundredth of the crop exceeds.
  int full = 255;
  for (std::uint32_t above = 0; full > kInkContrast; --full) {
    above += histogram[static_cast<std::size_t>(full)];
    if (above * 100 >= contrast.size()) break;
  }
  for (std::size_t i = 0; i < line.pixels.size(); ++i)
    line.pixels[i] = static_cast<std::uint8_t>(255 - std::min(255, contrast[i] * 255 / full));
}

}  // namespace

LineImage prepareLine(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height,
                      const StrokeMask& strokes, const PixelRect& text, int lines) {
  const std::int64_t margin = std::max<std::int64_t>(3, text.height() / 4);
  const PixelRect crop{std::max<std::int64_t>(0, text.left - margin),
                       std::max<std::int64_t>(0, text.top - margin), std::min(width, text.right + margin),
                       std::min(height, text.bottom + margin)};
  const bool lightInk = inkIsLight(grey, width, strokes, text);
  const auto h = static_cast<double>(text.height()) / std::max(1, lines);
  double factor = 1.0;
  if (h < kSmallestLine) factor = kSmallestLine / h;
  if (h > kLargestLine) factor = kLargestLine / h;
  const auto longest = static_cast<double>(std::max(crop.width(), crop.height()));
  factor = std::min(factor, static_cast<double>(kEngineMaximumSide) / longest);
  const std::int64_t half = std::max<std::int64_t>(kNarrowestWindow, text.height() / 4);
  const std::uint8_t* corner = grey.data() + crop.top * width + crop.left;

  if (crop.width() * crop.height() > kLargestPreparedCrop && factor < 1.0) {
    LineImage line = resize(corner, width, crop.width(), crop.height(), factor);
    keepOnlyStrokes(line, std::max<std::int64_t>(1, std::llround(static_cast<double>(half) * factor)),
                    lightInk);
    line.left = crop.left;
    line.scale = static_cast<double>(line.width) / static_cast<double>(crop.width());
    line.textHeight = std::llround(h * line.scale);
    return line;
  }
  LineImage line;
  line.width = crop.width();
  line.height = crop.height();
  line.pixels.resize(static_cast<std::size_t>(line.width * line.height));
  std::uint8_t* out = line.pixels.data();
  for (std::int64_t y = 0; y < crop.height(); ++y)
    out = std::copy(corner + y * width, corner + y * width + crop.width(), out);
  keepOnlyStrokes(line, half, lightInk);
  line.left = crop.left;
  line.textHeight = text.height();
  if (factor == 1.0) return line;
  LineImage scaled = resize(line.pixels.data(), line.width, line.width, line.height, factor);
  scaled.left = crop.left;
  scaled.scale = static_cast<double>(scaled.width) / static_cast<double>(crop.width());
  scaled.textHeight = std::llround(h * scaled.scale);
  return scaled;
}

}  // namespace tapwright::ocr
