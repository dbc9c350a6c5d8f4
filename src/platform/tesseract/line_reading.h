// One prepared stretch read as one line of text: the engine's words, split
// where it missed a space, with the marks and the symbols of the screen (and
// the icon beside a label) dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/tesseract/line_image.h"
#include "platform/tesseract/tesseract_engine.h"

namespace tapwright::ocr {

// A stretch read with less confidence than this is not reported: on the
// rendered screens and the drawn pages no stretch read right came out below
// it, and what does is a label misread through a photo ("Phoo:" of Photos).
constexpr float kLeastConfidence = 0.5f;

// A stretch read: its text, the mean confidence of its words (0 to 1) and
// the page columns its words span.
struct LineReading {
  std::string text;
  float confidence = 0;
  std::int64_t left = 0, right = 0;
};

// Whether the ink in page columns [left, right) of the stretch stands on an
// app icon's tile; empty where no page is at hand.
using IconTest = std::function<bool(std::int64_t left, std::int64_t right)>;

// Reads one prepared stretch as one line of text; nullopt when the engine
// finds no text in it.
// `dropSymbols` says whether words whose ink is a symbol are dropped; a
// badge's reading keeps them, its disc being the symbol around the count.
//
// A shape read beside a label (an avatar, an icon) costs the words next to
// it the engine's confidence ("The" of "The ferry leaves" at 52%), and the
// trimming at the ends of the line then takes them too: where that happened,
// the line is read again with the shapes' columns blank, and the reading that
// holds more text, surely read, is kept.
// `onlyShapes`, when given, says whether the engine read nothing but shapes
// (a chevron, an icon's symbol): nothing another model would read as text.
// `onIcon`, when given, tells a lone letter at an end of the line that is an
// app icon's symbol beside its label.
std::optional<LineReading> readLine(Engine& engine, const LineImage& line, bool dropSymbols = true,
                                    bool* onlyShapes = nullptr, const IconTest& onIcon = {});

// A badge's count, read with digits alone allowed; nullopt when none is read.
std::optional<LineReading> readCount(Engine& engine, const LineImage& line);

// Whether a reading is one ASCII letter alone.
bool isLoneLetter(const std::string& text);

// Whether a reading holds a letter (of any script).
bool hasLetter(const std::string& text);

}  // namespace tapwright::ocr
