#include "mcp/tool_runner.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/base64.h"
#include "app/handle.h"
#include "app/request.h"
#include "capture/recognize_text.h"
#include "capture/text_match.h"
#include "capture/wait_for_text.h"
#include "common/helper_error.h"
#include "input/tap_text.h"
#include "mcp/mcp_json.h"
#include "mcp/tool_arguments.h"
#include "platform/platform_error.h"

namespace tapwright::mcp {
namespace {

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

// A member of a command's result object, by name.
template <class Object>
auto& resultMember(Object& result, std::string_view name) {
  for (auto& [key, value] : result)
    if (key == name) return value;
  throw HelperError("The command's result lacks \"" + std::string(name) + "\".");
}

// An element object of the ocr command, back in the form the core uses.
TextElement elementFromJSON(const JsonValue& value) {
  const auto& object = std::get<JsonObject>(value.value);
  return TextElement{std::get<std::string>(resultMember(object, "label").value),
                     std::get<std::int64_t>(resultMember(object, "x").value),
                     std::get<std::int64_t>(resultMember(object, "y").value),
                     std::get<std::int64_t>(resultMember(object, "width").value),
                     std::get<std::int64_t>(resultMember(object, "height").value),
                     std::get<float>(resultMember(object, "confidence").value)};
}

JsonObject textBlock(std::string text) { return JsonObject{{"type", "text"}, {"text", std::move(text)}}; }

ToolResult textResult(std::string text) {
  return ToolResult{{textBlock(std::move(text))}, std::nullopt, false};
}

// A command's result object, as structured content and as its JSON text.
ToolResult structuredResult(JsonObject result) {
  std::string text = jsonText(result);
  return ToolResult{{textBlock(std::move(text))}, std::move(result), false};
}

std::string describeElement(const TextElement& element) {
  PixelPoint centre = centreOf(element);
  return "\"" + element.label + "\" centre " + point(centre.x, centre.y) + ", box x " +
         std::to_string(element.x) + " y " + std::to_string(element.y) + " width " +
         std::to_string(element.width) + " height " + std::to_string(element.height) + ", confidence " +
         decimal(element.confidence);
}

// One line per element, in reading order.
std::string describeElements(const std::vector<TextElement>& elements) {
  if (elements.empty()) return "No text recognised.";
  std::string text = "Text in reading order (label, centre and box in image pixels):";
  for (const TextElement& element : inReadingOrder(elements)) text += "\n" + describeElement(element);
  return text;
}

JsonArray elementsJSON(const std::vector<TextElement>& elements) {
  JsonArray array;
  for (const TextElement& element : elements) array.emplace_back(elementJSON(element));
  return array;
}

JsonObject pointJSON(PixelPoint point) { return JsonObject{{"x", point.x}, {"y", point.y}}; }

}  // namespace

JsonObject toolResultJSON(ToolResult result, ProtocolVersion version) {
  JsonObject object{{"content", std::move(result.content)}};
  if (result.structured && hasStructuredContent(version))
    object.emplace_back("structuredContent", std::move(*result.structured));
  if (result.isError) object.emplace_back("isError", true);
  return object;
}

std::optional<ToolResult> ToolRunner::call(std::string_view name,
                                           const std::optional<MemberValue>& arguments) {
  try {
    ToolArguments named;
    if (arguments) readMembers(*arguments, named);
    return run(name, named);
  } catch (const UnknownTool&) {
    return std::nullopt;
  } catch (const HelperError& error) {
    return ToolResult{{textBlock(error.description())}, std::nullopt, true};
  } catch (const PlatformError& error) {
    return ToolResult{{textBlock(error.description())}, std::nullopt, true};
  } catch (const std::exception& error) {
    // Not one of ours (out of memory, say): the model still gets an answer.
    return ToolResult{{textBlock(error.what())}, std::nullopt, true};
  }
}

ToolResult ToolRunner::run(std::string_view name, const ToolArguments& arguments) {
  if (name == "status" || name == "request_permissions" || name == "launch")
    return structuredResult(command(name, arguments));
  if (name == "screenshot") return screenshotTool(arguments);
  if (name == "ocr") return ocrTool(arguments);
  if (name == "tap") {
    command(name, arguments, {"x", "y"});
    return textResult("Tapped " + point(acceptedNumber(arguments, "x"), acceptedNumber(arguments, "y")) +
                      ".");
  }
  if (name == "long_press") {
    command(name, arguments, {"x", "y", "ms"});
    return textResult("Long-pressed " +
                      point(acceptedNumber(arguments, "x"), acceptedNumber(arguments, "y")) + ".");
  }
  if (name == "swipe") {
    command(name, arguments, {"x1", "y1", "x2", "y2", "ms"});
    return textResult("Swiped from " +
                      point(acceptedNumber(arguments, "x1"), acceptedNumber(arguments, "y1")) + " to " +
                      point(acceptedNumber(arguments, "x2"), acceptedNumber(arguments, "y2")) + ".");
  }
  if (name == "type") {
    command(name, arguments, {"text"});
    return textResult("Typed the text.");
  }
  if (name == "key") {
    command(name, arguments, {"key"});
    return textResult("Pressed " + std::string(text(arguments, "key")) + ".");
  }
  if (name == "tap_text") return tapTextTool(arguments);
  if (name == "wait_for_text") return waitForTextTool(arguments);
  throw UnknownTool{};
}

JsonObject ToolRunner::command(std::string_view cmd, const ToolArguments& arguments,
                               std::initializer_list<std::string_view> members) {
  // The request a line-protocol client would have sent: the command's own
  // members as they came, and nothing else, so no argument can name another
  // command. Their values stay where they are in the message.
  const std::string cmdText = "\"" + std::string(cmd) + "\"";  // command names need no escapes
  Request request;
  request.setKnownMember("cmd", JsonSpan{cmdText, JsonKind::String});
  for (std::string_view name : members)
    if (auto value = arguments[name]) request.setKnownMember(name, value->span());
  Handled handled = handle(context_, request);
  if (auto* failure = std::get_if<HelperError>(&handled)) throw *failure;
  return std::get<JsonObject>(std::move(handled));
}

ToolResult ToolRunner::screenshotTool(const ToolArguments& arguments) {
  const bool withText = flag(arguments, "with_text", false);
  JsonObject shot = command("screenshot", arguments);
  auto& png = std::get<std::string>(resultMember(shot, "png").value);
  const JsonValue width = resultMember(shot, "width"), height = resultMember(shot, "height"),
                  scale = resultMember(shot, "scale");
  std::string summary = "Screenshot of " + jsonText(width) + " x " + jsonText(height) + " pixels, scale " +
                        jsonText(scale) +
                        " (pixels per window point). tap, long_press and swipe take points in these pixels, "
                        "origin at the top-left corner.";
  JsonObject structured{{"width", width}, {"height", height}, {"scale", scale}};
  JsonArray content;
  std::vector<TextElement> elements;
  if (withText) {
    auto bytes = decodeBase64(png);
    if (!bytes) throw HelperError("Could not decode the screenshot for OCR.");
    elements = recognizeText(context_, *bytes);
    structured.emplace_back("elements", elementsJSON(elements));
  }
  content.emplace_back(JsonObject{{"type", "image"}, {"data", std::move(png)}, {"mimeType", "image/png"}});
  content.emplace_back(textBlock(std::move(summary)));
  if (withText) content.emplace_back(textBlock(describeElements(elements)));
  return ToolResult{std::move(content), std::move(structured), false};
}

ToolResult ToolRunner::ocrTool(const ToolArguments& arguments) {
  std::vector<TextElement> elements;
  if (arguments.given("png")) {
    JsonObject result = command("ocr", arguments, {"png"});
    for (const JsonValue& value : std::get<JsonArray>(resultMember(result, "elements").value))
      elements.push_back(elementFromJSON(value));
  } else {
    elements = readScreen(context_).elements;
  }
  return ToolResult{
      {textBlock(describeElements(elements))}, JsonObject{{"elements", elementsJSON(elements)}}, false};
}

ToolResult ToolRunner::tapTextTool(const ToolArguments& arguments) {
  const std::string wanted = text(arguments, "text");
  std::int64_t occurrence = wholeNumber(arguments, "occurrence", 1);
  bool exact = flag(arguments, "exact", false);
  TappedText tapped = tapText(context_, wanted, occurrence, exact);
  std::string summary = "Tapped " + describeElement(tapped.element) + ".";
  return ToolResult{
      {textBlock(std::move(summary))},
      JsonObject{{"element", elementJSON(tapped.element)}, {"centre", pointJSON(tapped.centre)}},
      false};
}

ToolResult ToolRunner::waitForTextTool(const ToolArguments& arguments) {
  const std::string wanted = text(arguments, "text");
  std::int64_t timeoutMs = wholeNumber(arguments, "timeout_ms", kWaitForTextDefaultMs);
  FoundText found = waitForText(context_, wanted, timeoutMs);
  std::string summary =
      "Found after " + std::to_string(found.waitedMs) + " ms: " + describeElement(found.element) + ".";
  return ToolResult{{textBlock(std::move(summary))},
                    JsonObject{{"element", elementJSON(found.element)},
                               {"centre", pointJSON(found.centre)},
                               {"waitedMs", found.waitedMs}},
                    false};
}

}  // namespace tapwright::mcp
