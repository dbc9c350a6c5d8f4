// Geometry for text recognition: where the lines of text lie on a page, and
// Tesseract's pixel boxes in the recogniser's normalised form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace tapwright::ocr {

// A rectangle of whole pixels: left and top inclusive, right and bottom
// exclusive, origin at the top-left corner.
struct PixelRect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// For test messages: "(left,top)-(right,bottom)".
template <typename Stream>
Stream& operator<<(Stream& out, const PixelRect& r) {
  out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return out;
}

// Which pixels of a greyscale page (rows packed, `width` bytes each) belong
// to strokes: runs along a row, darker or lighter than the pixels on both
// sides, narrower than the stem of a large title. A phone screen is text on
// panels, bars, buttons, gradients and pictures, in either polarity; the
// edges of those are steps or wide runs and belong to no stroke, so neither
// the colours nor the shapes behind the text matter. One bit a pixel.
class StrokeMask {
 public:
  StrokeMask(std::span<const std::uint8_t> grey, std::int64_t width, std::int64_t height);
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  bool at(std::int64_t x, std::int64_t y) const {
    return (bits_[static_cast<std::size_t>(y * wordsPerRow_ + (x >> 6))] >> (x & 63)) & 1;
  }
  // Takes a pixel out of the strokes (it belongs to a shape, not to text).
  void clear(std::int64_t x, std::int64_t y) {
    bits_[static_cast<std::size_t>(y * wordsPerRow_ + (x >> 6))] &= ~(std::uint64_t{1} << (x & 63));
  }
  // The bits of the rows of an area, to put back with restore.
  std::vector<std::uint64_t> save(const PixelRect& area) const {
    std::vector<std::uint64_t> out;
    for (std::int64_t y = area.top; y < area.bottom; ++y)
      for (std::int64_t w = area.left >> 6; w <= (area.right - 1) >> 6; ++w)
        out.push_back(bits_[static_cast<std::size_t>(y * wordsPerRow_ + w)]);
    return out;
  }
  void restore(const PixelRect& area, const std::vector<std::uint64_t>& saved) {
    std::size_t i = 0;
    for (std::int64_t y = area.top; y < area.bottom; ++y)
      for (std::int64_t w = area.left >> 6; w <= (area.right - 1) >> 6; ++w)
        bits_[static_cast<std::size_t>(y * wordsPerRow_ + w)] = saved[i++];
  }
  std::span<const std::uint8_t> grey() const { return {grey_, static_cast<std::size_t>(width_ * height_)}; }
  // Whether row y has a stroke pixel in columns [left, right).
  bool rowHasStroke(std::int64_t y, std::int64_t left, std::int64_t right) const;
  // Which columns of a band (a line of text) hold strokes, with runs measured
  // against the band's own height rather than the widest stroke of the page:
  // the space between two short labels is narrower than a title's stem, but
  // wide for the labels' own size. One entry a column of the band.
  // `lineHeight`, where given, is the height of the band's text when the band
  // is higher (two lines beside a badge's disc that spans both).
  std::vector<char> columnsWithStrokes(const PixelRect& band, std::int64_t lineHeight = 0) const;

 private:
  const std::uint8_t* grey_;  // the page, which outlives the mask
  std::int64_t width_, height_, wordsPerRow_;
  std::vector<std::uint64_t> bits_;
};

// The stretches of text on the page, in reading order: top to bottom, and
// left to right within a line. The page is cut into bands at rows without a
// stroke, each band into stretches at gaps wider than the band is high (a
// label and its value at the far side of a row are two stretches), and every
// stretch again the same way until nothing more splits. A stretch that does
// not split is cleared of solid shapes (shape_cutting.h), which leave the
// mask, and cut again.
//
// The result depends on the page alone: every stretch can be read by itself,
// in any order, on any thread.
std::vector<PixelRect> findTextStretches(StrokeMask& mask);
std::vector<PixelRect> findTextStretches(std::span<const std::uint8_t> grey, std::int64_t width,
                                         std::int64_t height);

// A box of whole pixels (left, top inclusive; right, bottom exclusive; top-left
// origin) as a normalised box with a bottom-left origin (x = left edge, y =
// bottom edge). The edges lie a quarter or half a pixel off the pixel grid, so
// that truncating the normalised values times the image size gives back the
// same whole pixels despite rounding in between.
Rect normalisedBox(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   std::int64_t imageWidth, std::int64_t imageHeight);

}  // namespace tapwright::ocr
