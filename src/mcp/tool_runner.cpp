#include "mcp/tool_runner.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/base64.h"
#include "app/handle.h"
#include "app/request.h"
#include "capture/screenshot.h"
#include "capture/wait_for_text.h"
#include "common/helper_error.h"
#include "input/pointer_events.h"
#include "input/tap_text.h"
#include "mcp/mcp_json.h"
#include "mcp/schema_check.h"
#include "mcp/tool_catalog.h"
#include "platform/platform_error.h"
#include "window/mirroring_window.h"

namespace tapwright::mcp {
namespace {

constexpr const char* kNoDisplayMessage = "No X display is reachable: set DISPLAY in the host's configuration.";

// JPEG qualities tried, best first, when a PNG does not fit.
constexpr int kJpegQualities[] = {95, 90, 85, 80, 70, 60, 50, 40, 30};
// When not even the lowest quality fits, the image shrinks by this much and
// is taken again, at most this many times.
constexpr double kShrink = 0.75;
constexpr int kShrinks = 4;
// The bytes of an image block around its data, with room to spare.
constexpr std::size_t kImageBlockBytes = 80;

std::string decimal(double value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string decimal(float value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string point(double x, double y) { return "(" + decimal(x) + ", " + decimal(y) + ")"; }

JsonObject textBlock(std::string text) { return JsonObject{{"type", "text"}, {"text", std::move(text)}}; }

ToolResult textResult(std::string text) { return ToolResult{{textBlock(std::move(text))}, std::nullopt, false}; }

ToolResult errorResult(std::string text) { return ToolResult{{textBlock(std::move(text))}, std::nullopt, true}; }

// A command's result object, as structured content and as its JSON text.
ToolResult structuredResult(JsonObject result) {
  std::string text = jsonText(result);
  return ToolResult{{textBlock(std::move(text))}, std::move(result), false};
}

std::string describeElement(const TextElement& element, PixelPoint centre) {
  return "\"" + element.label + "\" centre " + point(centre.x, centre.y) + ", box x " + std::to_string(element.x) +
         " y " + std::to_string(element.y) + " width " + std::to_string(element.width) + " height " +
         std::to_string(element.height) + ", confidence " + decimal(element.confidence);
}

// One line per element, in reading order.
std::string describeElements(const std::vector<TextElement>& elements) {
  if (elements.empty()) return "No text recognised.";
  std::string text = "Text in reading order (label, centre and box in pixels of the last screenshot image):";
  for (const TextElement& element : inReadingOrder(elements))
    text += "\n" + describeElement(element, centreOf(element));
  return text;
}

JsonArray elementsJSON(const std::vector<TextElement>& elements) {
  JsonArray array;
  for (const TextElement& element : elements) array.emplace_back(elementJSON(element));
  return array;
}

JsonObject pointJSON(PixelPoint point) { return JsonObject{{"x", point.x}, {"y", point.y}}; }

// Image pixels per window point of a screenshot image: the window's own
// points where the full-sized capture is finer and no side was asked for,
// never more than fits `side` on the long side, never finer than the full size.
double imageScaleFor(double fullScale, const Rect& frame, double side, bool pointsAtMost) {
  const double longest = std::max(widthOf(frame), heightOf(frame));
  double scale = fullScale;
  if (pointsAtMost) scale = std::min(scale, 1.0);
  if (longest > 0) scale = std::min(scale, side / longest);
  // Points are mapped with one scale, the image's width over the window's:
  // a width of whole pixels at exactly this scale keeps the height's scale
  // the same, where a width cut short would shift taps near the bottom by
  // pixels.
  const double pixels = std::floor(widthOf(frame) * scale);
  if (scale < fullScale && pixels >= 1) scale = pixels / widthOf(frame);
  return scale;
}

// The scale to ask the capture for: a hair above a reduced one, so that its
// width times the window's never falls just short of the whole pixels meant.
double captureScaleFor(double fullScale, const Rect& frame, double side, bool pointsAtMost) {
  const double scale = imageScaleFor(fullScale, frame, side, pointsAtMost);
  return scale < fullScale ? scale * (1 + 1e-9) : scale;
}

// The bytes base64 text takes in a JSON answer, whose writer escapes "/".
std::size_t jsonSize(const std::string& base64) {
  return base64.size() + static_cast<std::size_t>(std::count(base64.begin(), base64.end(), '/'));
}

// A PNG is not tried when the best JPEG takes more than this share of the
// room: content that a JPEG of quality 95 needs that much for (photos,
// gradients, noise) takes a lossless PNG at least half as much again, and a
// PNG of such a screen costs more time than all the rest of the call.
constexpr double kJpegShareWorthAPng = 1 / 1.5;

}  // namespace

JsonObject toolResultJSON(ToolResult result, ProtocolVersion version) {
  JsonObject object{{"content", std::move(result.content)}};
  if (result.structured && hasStructuredContent(version))
    object.emplace_back("structuredContent", std::move(*result.structured));
  if (result.isError) object.emplace_back("isError", true);
  return object;
}

std::optional<ToolResult> ToolRunner::call(std::string_view name, const std::optional<MemberValue>& arguments,
                                           std::size_t resultBudget) {
  const ToolDefinition* tool = findTool(name);
  if (!tool) return std::nullopt;
  std::vector<std::string> callerTexts;
  try {
    callerTexts = argumentTexts(arguments);
    std::vector<std::string> faults = argumentFaults(tool->inputSchema, arguments);
    if (!faults.empty()) {
      std::string message;
      for (const std::string& fault : faults) message += (message.empty() ? "" : " ") + fault;
      return errorResult(std::move(message));
    }
    ToolArguments named;
    if (arguments) readMembers(*arguments, named);
    tool_ = tool->name;
    resultBudget_ = resultBudget;
    return (this->*tool->run)(named);
  } catch (const HelperError& error) {
    return errorResult(boundMessage(error.description(), callerTexts));
  } catch (const PlatformError& error) {
    return errorResult(boundMessage(error.description(), callerTexts));
  } catch (const std::exception& error) {
    // Not one of ours (out of memory, say): the model still gets an answer.
    return errorResult(error.what());
  }
}

JsonObject ToolRunner::command(const ToolArguments& arguments, std::initializer_list<std::string_view> members,
                               std::initializer_list<std::pair<std::string_view, std::string>> replaced) {
  // The request a line-protocol client would have sent: the command's own
  // members and nothing else, so no argument can name another command.
  // Their values stay where they are in the message, but for the points,
  // which come in the line protocol's pixels.
  const std::string cmdText = "\"" + std::string(tool_) + "\"";  // tool names need no escapes
  Request request;
  request.setKnownMember("cmd", JsonSpan{cmdText, JsonKind::String});
  for (std::string_view name : members)
    if (auto value = arguments[name]) request.setKnownMember(name, value->span());
  for (const auto& [name, text] : replaced) request.setKnownMember(name, JsonSpan{text, JsonKind::Number});
  Handled handled = handle(context_, request);
  if (auto* failure = std::get_if<HelperError>(&handled)) throw *failure;
  return std::get<JsonObject>(std::move(handled));
}

double ToolRunner::linePixelsPerImagePixel() {
  if (imageScale_ && context_.state.lastScaleMeasured) return context_.state.lastScale / *imageScale_;
  std::optional<MirroringWindow> window = findWindow(context_);
  if (!window) return 1;
  const double full = captureScale(context_.platform, window->frame);
  const double line = context_.state.lastScaleMeasured ? context_.state.lastScale : full;
  const double image = imageScale_.value_or(imageScaleFor(full, window->frame, kDefaultImageSide, true));
  return image > 0 ? line / image : 1;
}

std::string ToolRunner::toLine(const ToolArguments& arguments, std::string_view name, double factor) {
  return decimal(acceptedNumber(arguments, name) * factor);
}

TextElement ToolRunner::toImage(const TextElement& element, double factor) const {
  auto at = [factor](std::int64_t v) { return static_cast<std::int64_t>(std::trunc(static_cast<double>(v) * factor)); };
  TextElement mapped = element;
  mapped.x = at(element.x);
  mapped.y = at(element.y);
  mapped.width = at(element.x + element.width) - mapped.x;
  mapped.height = at(element.y + element.height) - mapped.y;
  return mapped;
}

PixelPoint ToolRunner::toImage(PixelPoint point, double factor) const {
  return PixelPoint{point.x * factor, point.y * factor};
}

ToolResult ToolRunner::status(const ToolArguments& arguments) {
  ToolResult result = structuredResult(command(arguments));
  if (!context_.platform.displayReachable()) result.content.emplace_back(textBlock(kNoDisplayMessage));
  return result;
}

ToolResult ToolRunner::plainCommand(const ToolArguments& arguments) { return structuredResult(command(arguments)); }

ToolResult ToolRunner::screenshot(const ToolArguments& arguments) {
  const bool withText = flag(arguments, "with_text", false);
  const bool sideAsked = arguments.given("max_side").has_value();
  double side = static_cast<double>(wholeNumber(arguments, "max_side", kDefaultImageSide));
  const std::string format = stringOf(arguments.given("format")).value_or("");

  // The text is read from a full-sized capture, where small print is still
  // legible, and its boxes are brought into the image's pixels.
  std::optional<ScreenText> screen;
  if (withText) screen = readScreen(context_);

  for (int attempt = 0; attempt <= kShrinks; ++attempt, side *= kShrink) {
    WindowImage captured = captureWindowImage(
        context_, [&](double full, const Rect& frame) { return captureScaleFor(full, frame, side, !sideAsked); });
    const std::int64_t width = captured.image->width(), height = captured.image->height();

    std::vector<TextElement> elements;
    if (screen) {
      const double factor = captured.scale / screen->shot.scale;
      for (const TextElement& element : screen->elements) elements.push_back(toImage(element, factor));
    }
    auto finish = [&](std::string data, std::string_view kind) {
      imageScale_ = captured.scale;
      if (context_.state.trace && !data.empty()) {
        if (auto bytes = decodeBase64(data))
          context_.state.trace->screenshotTaken(*bytes, width, height, captured.scale, captured.frame);
      }
      JsonObject structured{{"width", width}, {"height", height}, {"format", std::string(kind)}};
      if (screen) structured.emplace_back("elements", elementsJSON(elements));
      JsonArray content;
      content.emplace_back(JsonObject{{"type", "image"},
                                      {"data", std::move(data)},
                                      {"mimeType", kind == "png" ? "image/png" : "image/jpeg"}});
      content.emplace_back(textBlock(
          "Screenshot of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
          (kind == "png" ? "PNG" : "JPEG") +
          "). tap, long_press and swipe take points in pixels of this image, origin at its top-left "
          "corner; tap_text, wait_for_text and ocr give boxes in them too."));
      if (screen) content.emplace_back(textBlock(describeElements(elements)));
      return ToolResult{std::move(content), std::move(structured), false};
    };

    // What the answer holds besides the image's data, measured on a result
    // without it, tells how many bytes the data may take.
    ToolResult withoutData = finish({}, "jpeg");
    const std::size_t rest = jsonText(toolResultJSON(withoutData, ProtocolVersion::V2025_11_25)).size();
    const std::size_t room = resultBudget_ > rest + kImageBlockBytes ? resultBudget_ - rest - kImageBlockBytes : 0;
    auto encoded = [&](std::optional<Bytes> bytes) {
      if (!bytes) throw HelperError("Could not encode the screenshot.");
      return encodeBase64(*bytes);
    };
    auto jpeg = [&](int quality) { return encoded(context_.platform.encodeJpeg(*captured.image, quality)); };

    std::optional<std::string> bestJpeg;
    if (format.empty()) {
      bestJpeg = jpeg(kJpegQualities[0]);
      if (static_cast<double>(jsonSize(*bestJpeg)) > kJpegShareWorthAPng * static_cast<double>(room)) {
        if (jsonSize(*bestJpeg) <= room) return finish(std::move(*bestJpeg), "jpeg");
        bestJpeg.reset();
      } else {
        std::string png = encoded(context_.platform.encodePng(*captured.image));
        if (jsonSize(png) <= room) return finish(std::move(png), "png");
      }
    } else if (format == "png") {
      std::string png = encoded(context_.platform.encodePng(*captured.image));
      if (jsonSize(png) <= room) return finish(std::move(png), "png");
    }
    if (format != "png") {
      for (int quality : kJpegQualities) {
        std::string data = quality == kJpegQualities[0] && bestJpeg ? std::move(*bestJpeg) : jpeg(quality);
        if (jsonSize(data) <= room) return finish(std::move(data), "jpeg");
      }
    }
  }
  throw HelperError("The screenshot does not fit in " + std::to_string(kMostAnswerBytes) +
                    " bytes even when made smaller.");
}

ToolResult ToolRunner::ocr(const ToolArguments&) {
  ScreenText screen = readScreen(context_);
  const double factor = 1 / linePixelsPerImagePixel();
  std::vector<TextElement> elements;
  for (const TextElement& element : screen.elements) elements.push_back(toImage(element, factor));
  return ToolResult{
      {textBlock(describeElements(elements))}, JsonObject{{"elements", elementsJSON(elements)}}, false};
}

ToolResult ToolRunner::tap(const ToolArguments& arguments) {
  const double factor = linePixelsPerImagePixel();
  command(arguments, {}, {{"x", toLine(arguments, "x", factor)}, {"y", toLine(arguments, "y", factor)}});
  return textResult("Tapped " + point(acceptedNumber(arguments, "x"), acceptedNumber(arguments, "y")) + ".");
}

ToolResult ToolRunner::longPress(const ToolArguments& arguments) {
  const double factor = linePixelsPerImagePixel();
  command(arguments, {"ms"}, {{"x", toLine(arguments, "x", factor)}, {"y", toLine(arguments, "y", factor)}});
  return textResult("Long-pressed " + point(acceptedNumber(arguments, "x"), acceptedNumber(arguments, "y")) + ".");
}

ToolResult ToolRunner::swipe(const ToolArguments& arguments) {
  const double factor = linePixelsPerImagePixel();
  command(arguments, {"ms"},
          {{"x1", toLine(arguments, "x1", factor)},
           {"y1", toLine(arguments, "y1", factor)},
           {"x2", toLine(arguments, "x2", factor)},
           {"y2", toLine(arguments, "y2", factor)}});
  return textResult("Swiped from " + point(acceptedNumber(arguments, "x1"), acceptedNumber(arguments, "y1")) +
                    " to " + point(acceptedNumber(arguments, "x2"), acceptedNumber(arguments, "y2")) + ".");
}

ToolResult ToolRunner::type(const ToolArguments& arguments) {
  command(arguments, {"text"});
  return textResult("Typed the text.");
}

ToolResult ToolRunner::key(const ToolArguments& arguments) {
  command(arguments, {"key"});
  return textResult("Pressed " + text(arguments, "key") + ".");
}

ToolResult ToolRunner::tapText(const ToolArguments& arguments) {
  const std::string wanted = text(arguments, "text");
  std::int64_t occurrence = wholeNumber(arguments, "occurrence", 1);
  bool exact = flag(arguments, "exact", false);
  TappedText tapped = tapwright::tapText(context_, wanted, occurrence, exact);
  const double factor = 1 / linePixelsPerImagePixel();
  TextElement element = toImage(tapped.element, factor);
  PixelPoint centre = toImage(tapped.centre, factor);
  return ToolResult{{textBlock("Tapped " + describeElement(element, centre) + ".")},
                    JsonObject{{"element", elementJSON(element)}, {"centre", pointJSON(centre)}},
                    false};
}

ToolResult ToolRunner::waitForText(const ToolArguments& arguments) {
  const std::string wanted = text(arguments, "text");
  std::int64_t timeoutMs = wholeNumber(arguments, "timeout_ms", kWaitForTextDefaultMs);
  FoundText found = tapwright::waitForText(context_, wanted, timeoutMs);
  const double factor = 1 / linePixelsPerImagePixel();
  TextElement element = toImage(found.element, factor);
  PixelPoint centre = toImage(found.centre, factor);
  return ToolResult{
      {textBlock("Found after " + std::to_string(found.waitedMs) + " ms: " + describeElement(element, centre) + ".")},
      JsonObject{{"element", elementJSON(element)}, {"centre", pointJSON(centre)}, {"waitedMs", found.waitedMs}},
      false};
}

}  // namespace tapwright::mcp
