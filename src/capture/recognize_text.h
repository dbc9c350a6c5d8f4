// Text recognition over any image, with boxes in the image's own pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/json_value.h"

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

}  // namespace tapwright
