#include "platform/tesseract/text_regions.h"

#include <algorithm>
#include <cstdlib>

#include "platform/tesseract/morphology.h"
#include "platform/tesseract/shape_cutting.h"

namespace tapwright::ocr {
namespace {

// A pixel belongs to a stroke when it lies in a run of pixels, darker or
// lighter than both sides, that is narrower than this (in a row): the stems
// of the letters of titles up to about 200 pixels high. Edges of panels,
// buttons and bars, and wide shapes, are steps or wide runs and do not count.
constexpr std::int64_t kWidestStroke = 40;
// ...and when it stands out from both sides by this much; the smooth shading
// of gradients and out-of-focus pictures stays below it.
constexpr int kStrokeContrast = 48;
// Bands and stretches lower than this hold no readable text (11-pixel type is
// at least 8 rows from cap to baseline).
constexpr std::int64_t kMinimumTextHeight = 7;
constexpr std::int64_t kMinimumTextWidth = 3;
// Nested cuts never go deeper than this; a phone screen needs three or four.
constexpr int kMaximumDepth = 8;

}  // namespace

StrokeMask::StrokeMask(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height)
    : grey_(grey.data()),
      width_(width),
      height_(height),
      wordsPerRow_((width + 63) / 64),
      bits_(static_cast<std::size_t>(wordsPerRow_ * height), 0) {
  const std::int64_t half = kWidestStroke / 2;
  // Each row is extended by the window on both sides with its end values, so
  // that a run meeting the image's edge counts as going on beyond it (as wide,
  // not as a stroke) through both passes of the closing and the opening.
  const std::int64_t margin = 2 * half;
  const std::int64_t length = width + 2 * margin;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(length)), a(row.size()), b(row.size()),
      closed(row.size()), opened(row.size());
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* source = grey.data() + y * width;
    std::fill(row.begin(), row.begin() + margin, source[0]);
    std::copy(source, source + width, row.begin() + margin);
    std::fill(row.begin() + margin + width, row.end(), source[width - 1]);
    // Closing fills dark runs narrower than the window, opening removes light ones.
    runningExtreme(row.data(), 1, a.data(), 1, length, half, true);
    runningExtreme(a.data(), 1, closed.data(), 1, length, half, false);
    runningExtreme(row.data(), 1, b.data(), 1, length, half, false);
    runningExtreme(b.data(), 1, opened.data(), 1, length, half, true);
    std::uint64_t* bits = bits_.data() + y * wordsPerRow_;
    for (std::int64_t x = 0; x < width; ++x) {
      const auto i = static_cast<std::size_t>(x + margin);
      const int dark = closed[i] - row[i];
      const int light = row[i] - opened[i];
      if (dark >= kStrokeContrast || light >= kStrokeContrast) bits[x >> 6] |= std::uint64_t{1} << (x & 63);
    }
  }
}

std::vector<char> StrokeMask::columnsWithStrokes(const PixelRect& band, std::int64_t lineHeight) const {
  // Strokes, and the gaps between the letters of a word, are a fraction of
  // the line's height; the space between two labels is wider. (A window as
  // wide as a gap marks the light gap itself as a stroke.)
  const std::int64_t half = std::max<std::int64_t>(3, (lineHeight > 0 ? lineHeight : band.height()) / 2);
  const std::int64_t margin = 2 * half;
  const std::int64_t length = band.width() + 2 * margin;
  std::vector<char> columns(static_cast<std::size_t>(band.width()), 0);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(length)), a(row.size()), closed(row.size()),
      opened(row.size());
  for (std::int64_t y = band.top; y < band.bottom; ++y) {
    const std::uint8_t* source = grey_ + y * width_;
    for (std::int64_t i = 0; i < length; ++i)
      row[static_cast<std::size_t>(i)] =
          source[std::clamp<std::int64_t>(band.left - margin + i, 0, width_ - 1)];
    runningExtreme(row.data(), 1, a.data(), 1, length, half, true);
    runningExtreme(a.data(), 1, closed.data(), 1, length, half, false);
    runningExtreme(row.data(), 1, a.data(), 1, length, half, false);
    runningExtreme(a.data(), 1, opened.data(), 1, length, half, true);
    for (std::int64_t x = 0; x < band.width(); ++x) {
      const auto i = static_cast<std::size_t>(x + margin);
      if (closed[i] - row[i] >= kStrokeContrast || row[i] - opened[i] >= kStrokeContrast)
        columns[static_cast<std::size_t>(x)] = 1;
    }
  }
  return columns;
}

bool StrokeMask::rowHasStroke(std::int64_t y, std::int64_t left, std::int64_t right) const {
  const std::uint64_t* bits = bits_.data() + y * wordsPerRow_;
  for (std::int64_t x = left; x < right;) {
    if ((x & 63) == 0 && x + 64 <= right) {
      if (bits[x >> 6]) return true;
      x += 64;
      continue;
    }
    if (at(x, y)) return true;
    ++x;
  }
  return false;
}

namespace {

class Cutter {
 public:
  explicit Cutter(StrokeMask& mask) : mask_(mask) {}

  void cut(PixelRect area, int depth, std::vector<PixelRect>& out) const {
    for (const PixelRect& band : rowBands(area)) {
      for (PixelRect& stretch : columnStretches(band)) {
        shrinkRows(stretch);
        if (stretch.height() < kMinimumTextHeight || stretch.width() < kMinimumTextWidth) continue;
        if (depth >= kMaximumDepth) {
          out.push_back(stretch);
        } else if (stretch == band) {
          const std::vector<std::uint64_t> before = mask_.save(stretch);
          const ShapeCut shapes = cutShapes(mask_, mask_.grey(), stretch);
          if (shapes.cut) {
            // Cutting shapes is worth it where it changes how the stretch
            // is cut (lines come apart, the stretch shrinks to its text);
            // where it changes nothing, the shapes were no obstacle and are
            // put back, so that what the engine reads is as it was.
            std::vector<PixelRect> parts;
            cut(stretch, depth + 1, parts);
            if (parts.size() != 1 || parts[0] != stretch) {
              out.insert(out.end(), parts.begin(), parts.end());
              continue;
            }
            mask_.restore(stretch, before);
          }
          // Two lines beside something that spans both (a badge's disc, say)
          // make one band as high as both: the gap between the text and that
          // thing is then measured against the text's own height.
          const std::int64_t textGap = std::max<std::int64_t>(8, shapes.textHeight * 3 / 2);
          std::vector<PixelRect> parts;
          if (textGap * 2 <= stretch.height()) parts = columnStretches(stretch, textGap, shapes.textHeight);
          if (parts.size() > 1) {
            for (const PixelRect& part : parts) cut(part, depth + 1, out);
          } else {
            out.push_back(stretch);
          }
        } else {
          cut(stretch, depth + 1, out);
        }
      }
    }
  }

 private:
  // Rows of the area with a stroke, cut into bands at rows without one. A
  // band a fifth as high as its neighbour and close to it (the dots of i and
  // j, accents) joins it; a line of small print under an icon does not.
  // Below a band, only what is as high as text joins (a chart's weekday
  // labels right under its bars, whose size tells the bars from glyphs):
  // lower than that it is the outline of a shape under the line (a key's
  // shadow under its rounded corners, an underline), and joined it would
  // make a row of keys as high as the keys, too high for the gaps between
  // them to split it.
  std::vector<PixelRect> rowBands(const PixelRect& area) const {
    std::vector<PixelRect> bands;
    for (std::int64_t y = area.top; y < area.bottom;) {
      if (!mask_.rowHasStroke(y, area.left, area.right)) {
        ++y;
        continue;
      }
      std::int64_t end = y;
      while (end < area.bottom && mask_.rowHasStroke(end, area.left, area.right)) ++end;
      bands.push_back(PixelRect{area.left, y, area.right, end});
      y = end;
    }
    auto joins = [](const PixelRect& thin, const PixelRect& tall, std::int64_t gap) {
      return thin.height() * 5 <= tall.height() && gap * 5 <= tall.height();
    };
    std::vector<PixelRect> joined;
    for (PixelRect band : bands) {
      if (!joined.empty()) {
        PixelRect& last = joined.back();
        const std::int64_t gap = band.top - last.bottom;
        if (joins(last, band, gap) || (band.height() >= kMinimumTextHeight && joins(band, last, gap))) {
          last.bottom = band.bottom;
          continue;
        }
      }
      joined.push_back(band);
    }
    return joined;
  }

  // Columns of the band with a stroke, cut into stretches at gaps as wide as
  // the band is high: wider than the space between words.
  std::vector<PixelRect> columnStretches(const PixelRect& band, std::int64_t gapLimit = 0,
                                         std::int64_t lineHeight = 0) const {
    const std::vector<char> columns = mask_.columnsWithStrokes(band, lineHeight);
    auto marked = [&](std::int64_t x) { return columns[static_cast<std::size_t>(x - band.left)] != 0; };
    if (gapLimit <= 0) gapLimit = std::max<std::int64_t>(band.height(), 8);
    std::vector<PixelRect> stretches;
    std::int64_t start = -1, lastMarked = -1;
    for (std::int64_t x = band.left; x < band.right; ++x) {
      if (!marked(x)) continue;
      if (start >= 0 && x - lastMarked - 1 >= gapLimit) {
        stretches.push_back(PixelRect{start, band.top, lastMarked + 1, band.bottom});
        start = -1;
      }
      if (start < 0) start = x;
      lastMarked = x;
    }
    if (start >= 0) stretches.push_back(PixelRect{start, band.top, lastMarked + 1, band.bottom});
    return stretches;
  }

  // Drops rows at the top and bottom without a stroke inside the stretch.
  void shrinkRows(PixelRect& r) const {
    while (r.top < r.bottom && !mask_.rowHasStroke(r.top, r.left, r.right)) ++r.top;
    while (r.bottom > r.top && !mask_.rowHasStroke(r.bottom - 1, r.left, r.right)) --r.bottom;
  }

  StrokeMask& mask_;
};

}  // namespace

std::vector<PixelRect> findTextStretches(StrokeMask& mask) {
  std::vector<PixelRect> out;
  if (mask.width() <= 0 || mask.height() <= 0) return out;
  Cutter(mask).cut(PixelRect{0, 0, mask.width(), mask.height()}, 0, out);
  return out;
}

std::vector<PixelRect> findTextStretches(std::span<const std::uint8_t> grey, std::int64_t width,
                                         std::int64_t height) {
  if (width <= 0 || height <= 0 || grey.size() < static_cast<std::size_t>(width * height)) return {};
  StrokeMask mask(grey, width, height);
  return findTextStretches(mask);
}

Rect normalisedBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t imageWidth, std::int64_t imageHeight) {
  const auto w = static_cast<double>(imageWidth), h = static_cast<double>(imageHeight);
  // A quarter pixel keeps every product a quarter pixel clear of the whole
  // number it must truncate to, far beyond the rounding errors of doubles.
  constexpr double kMargin = 0.25;
  double width = (static_cast<double>(right - left) + kMargin) / w;
  double height = (static_cast<double>(bottom - top) + kMargin) / h;
  double maxY = 1.0 - (static_cast<double>(top) + kMargin) / h;
  return Rect{(static_cast<double>(left) + kMargin) / w, maxY - height, width, height};
}

}  // namespace tapwright::ocr
