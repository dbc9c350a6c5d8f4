// Grey-level morphology along rows and columns, for finding and cleaning text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tapwright::ocr {

// Running maximum (or minimum) of n values `in[i * inStride]` over the window
// [i - half, i + half], written to out[i * outStride]; beyond the ends the
// end values repeat. Van Herk and Gil-Werman's blocks: three comparisons a
// value whatever the window.
void runningExtreme(const std::uint8_t* in, std::ptrdiff_t inStride, std::uint8_t* out,
                    std::ptrdiff_t outStride, std::int64_t n, std::int64_t half, bool maximum);

// How far each pixel of a grey image (rows packed) stands out as ink from its
// local background: for dark ink, the closing minus the pixel; for light ink,
// the pixel minus the opening; with a square window of side 2 * half + 1.
// Ink that holds no such square (strokes and their junctions) keeps its
// contrast; backgrounds, however shaded, and shapes wider than the window in
// both directions come out as 0.
std::vector<std::uint8_t> inkContrast(const std::uint8_t* grey, std::int64_t width, std::int64_t height,
                                      std::int64_t half, bool lightInk);

}  // namespace tapwright::ocr
