// Text recognition over any image, with boxes in the image's own pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/json_value.h"
#include "platform/geometry.h"

namespace tapwright {

struct TextElement {
  std::string label;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  float confidence = 0;
  friend bool operator==(const TextElement&, const TextElement&) = default;
};

std::vector<TextElement> recognizeText(Context& context, std::span<const std::uint8_t> png);

// {"label","x","y","width","height","confidence"}
JsonObject elementJSON(const TextElement& element);

struct PixelBox {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// A recogniser's box (normalised, bottom-left origin: x = left edge, y = bottom
// edge) in pixels of an imageWidth x imageHeight image with a top-left origin.
// Each value is computed in double precision and truncated toward zero on its
// own; nothing is rounded or clamped to the image.
PixelBox convertBox(const Rect& normalised, double imageWidth, double imageHeight);

// Only readings at least this confident are kept (compared as floats).
inline constexpr float kMinimumConfidence = 0.3f;

}  // namespace tapwright
