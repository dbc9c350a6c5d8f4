#include "capture/recognize_text.h"

#include "common/helper_error.h"
#include "capture/screenshot.h"

namespace tapwright {

PixelBox convertBox(const Rect& normalised, double imageWidth, double imageHeight) {
  double maxY = normalised.y + normalised.height;
  // 1 - maxY is formed first: for maxY 0.9 it lies just below 0.1, so a
  // 1000-pixel image gives 99, not 100.
  return PixelBox{truncateToInt64(normalised.x * imageWidth), truncateToInt64((1 - maxY) * imageHeight),
                  truncateToInt64(normalised.width * imageWidth),
                  truncateToInt64(normalised.height * imageHeight)};
}

std::vector<TextElement> recognizeText(Context& context, std::span<const std::uint8_t> png) {
  Platform& platform = context.platform;
  std::unique_ptr<Image> image = platform.decodeImage(png);
  if (!image) throw HelperError("Could not decode the image for OCR.");
  auto width = static_cast<double>(image->width());
  auto height = static_cast<double>(image->height());
  SessionTrace* trace = context.state.trace;
  if (trace) trace->recognising(png, image->width(), image->height());

  TextRecognitionSettings settings;
  settings.recognitionLevel = 0;  // accurate
  settings.usesLanguageCorrection = true;
  settings.automaticallyDetectsLanguage = true;

  std::vector<TextElement> elements;
  for (const TextObservation& observation : platform.recognizeText(*image, settings)) {
    if (!observation.topCandidate) continue;
    float confidence = observation.topCandidate->confidence;
    // A NaN confidence fails this comparison and is dropped with the weak ones.
    if (!(confidence >= kMinimumConfidence)) continue;
    PixelBox box = convertBox(observation.boundingBox, width, height);
    elements.push_back(
        TextElement{observation.topCandidate->string, box.x, box.y, box.width, box.height, confidence});
  }
  if (trace) {
    JsonArray found;
    for (const TextElement& element : elements) found.emplace_back(elementJSON(element));
    trace->recognised(found);
  }
  return elements;
}

JsonObject elementJSON(const TextElement& element) {
  return JsonObject{{"label", element.label}, {"x", element.x},           {"y", element.y},
                    {"width", element.width}, {"height", element.height}, {"confidence", element.confidence}};
}

}  // namespace tapwright
