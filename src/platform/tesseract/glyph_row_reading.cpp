#include "platform/tesseract/glyph_row_reading.h"

#include <algorithm>
#include <string>

#include "platform/tesseract/junk_filter.h"
#include "platform/tesseract/read_symbols.h"

namespace tapwright::ocr {
namespace {

// The room between two glyphs of the row, against the row's height: about a
// letter's spacing. Set at a word's spacing or wider, the engine reads each
// glyph as a word of its own and doubts its case again.
constexpr double kGapPerHeight = 0.2;
// What the row reading finds in a glyph's place counts only with this
// confidence: below it the engine's short words are shapes (see keepText).
constexpr float kLeastGlyphConfidence = 0.7f;

}  // namespace

GlyphRowImage composeGlyphRow(const std::vector<LineImage>& pieces,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& glyphs,
                              std::int64_t gap) {
  GlyphRowImage row;
  if (pieces.empty() || glyphs.size() != pieces.size()) return row;
  const std::int64_t height = pieces.front().height;
  if (std::any_of(pieces.begin(), pieces.end(), [&](const LineImage& p) { return p.height != height; }))
    return row;
  // The columns taken from each piece: its glyph, half the gap on each side
  // (the rest of the gap on the right), and the margin at the row's ends.
  std::vector<std::pair<std::int64_t, std::int64_t>> taken;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::int64_t w = pieces[k].width;
    const std::int64_t from = k == 0 ? 0 : std::clamp<std::int64_t>(glyphs[k].first - gap / 2, 0, w);
    const std::int64_t to =
        k + 1 == pieces.size() ? w : std::clamp<std::int64_t>(glyphs[k].second + gap - gap / 2, from, w);
    taken.emplace_back(from, to);
    row.image.width += to - from;
  }
  row.image.height = height;
  row.image.scale = pieces.front().scale;
  row.image.textHeight = pieces.front().textHeight;
  row.image.pixels.resize(static_cast<std::size_t>(row.image.width * height));
  std::int64_t x = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto [from, to] = taken[k];
    for (std::int64_t y = 0; y < height; ++y)
      std::copy_n(pieces[k].pixels.begin() + y * pieces[k].width + from, to - from,
                  row.image.pixels.begin() + y * row.image.width + x);
    row.spans.emplace_back(x, x + (to - from));
    x += to - from;
  }
  return row;
}

std::vector<std::optional<LineReading>> readGlyphRow(Engine& engine, std::span<const std::uint8_t> grey,
                                                     std::int64_t width, std::int64_t height,
                                                     const StrokeMask& strokes,
                                                     const std::vector<PixelRect>& stretches,
                                                     const std::vector<std::size_t>& row) {
  std::vector<std::optional<LineReading>> readings(row.size());
  if (row.empty()) return readings;
  // Every glyph is cut at the row's height, so that all come out at one
  // scale with their ascenders and descenders where the page has them.
  std::int64_t top = stretches[row.front()].top, bottom = stretches[row.front()].bottom;
  std::int64_t lowest = stretches[row.front()].height();
  for (std::size_t i : row) {
    top = std::min(top, stretches[i].top);
    bottom = std::max(bottom, stretches[i].bottom);
    lowest = std::min(lowest, stretches[i].height());
  }
  // A row more than twice a glyph's height reaches into other lines.
  if (bottom - top > lowest * 2) return readings;
  std::vector<LineImage> pieces;
  std::vector<std::pair<std::int64_t, std::int64_t>> glyphs;
  for (std::size_t i : row) {
    const PixelRect& s = stretches[i];
    LineImage piece = prepareLine(grey, width, height, strokes, PixelRect{s.left, top, s.right, bottom});
    auto column = [&](std::int64_t pageX) {
      return static_cast<std::int64_t>(static_cast<double>(pageX - piece.left) * piece.scale);
    };
    glyphs.emplace_back(column(s.left), column(s.right));
    pieces.push_back(std::move(piece));
  }
  const auto gap =
      static_cast<std::int64_t>(kGapPerHeight * static_cast<double>(bottom - top) * pieces.front().scale);
  const GlyphRowImage composed = composeGlyphRow(pieces, glyphs, std::max<std::int64_t>(gap, 2));
  // A row wider than the engine takes is no keyboard: its glyphs are read
  // alone.
  if (composed.spans.empty() || composed.image.width > kEngineMaximumSide) return readings;
  std::vector<std::string> texts(row.size());
  std::vector<float> sums(row.size(), 0);
  std::vector<int> counts(row.size(), 0);
  for (const ReadSymbol& symbol : readSymbols(engine, composed.image)) {
    const std::int64_t centre = (symbol.left + symbol.right) / 2;
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (centre < composed.spans[k].first || centre >= composed.spans[k].second) continue;
      texts[k] += symbol.text;
      sums[k] += symbol.confidence;
      ++counts[k];
    }
  }
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (counts[k] == 0) continue;
    const float confidence = sums[k] / static_cast<float>(counts[k]) / 100.0f;
    if (confidence < kLeastGlyphConfidence || isMark(ReadWord{texts[k]})) continue;
    readings[k] = LineReading{texts[k], confidence, stretches[row[k]].left, stretches[row[k]].right};
  }
  return readings;
}

}  // namespace tapwright::ocr
