// Whether what the engine read as a short word is a symbol of the screen: the
// signal bars of a status bar (a run of bars of rising height, read "all" or
// "il") or a filled square or disc (an app icon, read "O"). The test is on
// the ink, never on the text read, so a word printed on the screen is kept
// whatever it says.
#pragma once

#include <cstdint>

#include "platform/tesseract/line_image.h"

namespace tapwright::ocr {

// Whether the ink of the line image that reaches into its columns
// [left, right) is wholly such a symbol.
bool isSymbolNotText(const LineImage& line, std::int64_t left, std::int64_t right);

}  // namespace tapwright::ocr
