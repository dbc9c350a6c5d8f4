#include "capture/recognize_text.h"

#include "app/helper_error.h"

namespace tapwright {

std::vector<TextElement> recognizeText(Context&, std::span<const std::uint8_t>) {
  throw HelperError("Could not decode the image for OCR.");
}

JsonObject elementJSON(const TextElement& element) {
  return JsonObject{{"label", element.label},   {"x", element.x},
                    {"y", element.y},           {"width", element.width},
                    {"height", element.height}, {"confidence", element.confidence}};
}

}  // namespace tapwright
