#include "mcp/tool_catalog.h"

#include <array>
#include <string>

#include "mcp/mcp_json.h"

namespace tapwright::mcp {
namespace {

#define TW_ELEMENT_SCHEMA                                                               \
  R"({"type":"object","properties":{"label":{"type":"string"},"x":{"type":"integer"},)" \
  R"("y":{"type":"integer"},"width":{"type":"integer"},"height":{"type":"integer"},)"   \
  R"("confidence":{"type":"number"}},"required":["label","x","y","width","height","confidence"]})"
#define TW_POINT_SCHEMA \
  R"({"type":"object","properties":{"x":{"type":"number"},"y":{"type":"number"}},"required":["x","y"]})"
#define TW_FRAME_SCHEMA                                                            \
  R"({"type":"object","properties":{"x":{"type":"number"},"y":{"type":"number"},)" \
  R"("width":{"type":"number"},"height":{"type":"number"}},"required":["x","y","width","height"]})"
#define TW_NO_ARGUMENTS R"({"type":"object","properties":{},"additionalProperties":false})"
#define TW_PIXEL(axis, what) \
  R"(")" axis R"(":{"type":"number","description":")" what R"( in pixels of the last screenshot"})"

constexpr std::array kTools = {
    ToolDefinition{
        "status", "Mirroring status",
        "Reports whether iPhone Mirroring runs, where its window is on the computer's screen (in "
        "screen points, or null when there is no usable window) and whether the helper has the Screen "
        "Recording and Accessibility permissions it needs. Changes nothing; use it to find out why "
        "another tool failed.",
        TW_NO_ARGUMENTS,
        R"({"type":"object","properties":{"running":{"type":"boolean"},)"
        R"("window":{"anyOf":[)" TW_FRAME_SCHEMA R"(,{"type":"null"}]},)"
        R"("permissions":{"type":"object","properties":{"screenRecording":{"type":"boolean"},)"
        R"("accessibility":{"type":"boolean"}},"required":["screenRecording","accessibility"]}},)"
        R"("required":["running","window","permissions"]})",
        true, true},
    ToolDefinition{
        "request_permissions", "Request permissions",
        "Asks the computer's user to grant Screen Recording and Accessibility to the app that runs "
        "the helper; the system may show its permission prompts. Returns whether each is granted now. "
        "Use it when status shows a permission missing, then ask the user to grant it.",
        TW_NO_ARGUMENTS,
        R"({"type":"object","properties":{"screenRecording":{"type":"boolean"},)"
        R"("accessibility":{"type":"boolean"}},"required":["screenRecording","accessibility"]})",
        false, true},
    ToolDefinition{
        "launch", "Open iPhone Mirroring",
        "Opens iPhone Mirroring on the computer (or brings it forward) and waits until its window "
        "shows; returns the window's frame in screen points. Use it when status reports no window.",
        TW_NO_ARGUMENTS,
        R"({"type":"object","properties":{"window":)" TW_FRAME_SCHEMA R"(},"required":["window"]})", false,
        true},
    ToolDefinition{
        "screenshot", "Screenshot",
        "Captures the phone's screen as shown in the iPhone Mirroring window and returns it as a PNG "
        "image with its width, height and scale. Take one before any tap, long_press or swipe: their "
        "coordinates are pixels of the last screenshot, origin at its top-left corner. With "
        "with_text true it also reads the text on the screen and lists each piece with its box, "
        "so one call gives both.",
        R"({"type":"object","properties":{"with_text":{"type":"boolean","default":false,)"
        R"("description":"Also recognise the text in the image and list it with boxes in its pixels"}},)"
        R"("additionalProperties":false})",
        R"({"type":"object","properties":{"width":{"type":"integer"},"height":{"type":"integer"},)"
        R"("scale":{"type":"number"},"elements":{"type":"array","items":)" TW_ELEMENT_SCHEMA R"(}},)"
        R"("required":["width","height","scale"]})",
        true, false},
    ToolDefinition{
        "ocr", "Read text",
        "Recognises the text in a PNG image and returns each piece with its label, the centre and box "
        "of the text in image pixels, and a confidence from 0 to 1. Without png it takes a fresh "
        "screenshot and reads that, so the boxes are in the pixels tap expects.",
        R"({"type":"object","properties":{"png":{"type":"string","contentEncoding":"base64",)"
        R"("description":"A PNG image as base64; leave out to read a fresh screenshot"}},)"
        R"("additionalProperties":false})",
        R"({"type":"object","properties":{"elements":{"type":"array","items":)" TW_ELEMENT_SCHEMA R"(}},)"
        R"("required":["elements"]})",
        true, false},
    ToolDefinition{
        "tap", "Tap", "Taps the phone once at a point given in pixels of the last screenshot.",
        R"({"type":"object","properties":{)" TW_PIXEL("x", "Distance from the left edge") R"(,)" TW_PIXEL(
            "y", "Distance from the top edge") R"(},"required":["x","y"],"additionalProperties":false})",
        "", false, false},
    ToolDefinition{
        "long_press", "Long press",
        "Touches the phone at a point given in pixels of the last screenshot and holds, for context "
        "menus and for moving icons.",
        R"({"type":"object","properties":{)" TW_PIXEL("x", "Distance from the left edge") R"(,)" TW_PIXEL(
            "y",
            "Distance from the top edge") R"(,)"
                                          R"("ms":{"type":"number","default":800,"minimum":0,"description":"How long to hold, in milliseconds"}},)"
                                          R"("required":["x","y"],"additionalProperties":false})",
        "", false, false},
    ToolDefinition{"swipe", "Swipe",
                   "Drags a finger across the phone from one point to another, both in pixels of the last "
                   "screenshot: scrolls lists and pages, and swipes between screens. To scroll down, swipe "
                   "upward (from a larger y to a smaller one).",
                   R"({"type":"object","properties":{)" TW_PIXEL("x1", "Start, distance from the left edge") R"(,)" TW_PIXEL(
                       "y1",
                       "Start, distance from the top edge") R"(,)" TW_PIXEL("x2",
                                                                            "End, distance from the left "
                                                                            "edge") R"(,)" TW_PIXEL("y2",
                                                                                                    "End, "
                                                                                                    "distance"
                                                                                                    " from "
                                                                                                    "the top "
                                                                                                    "edge") R"(,)"
                                                                                                            R"("ms":{"type":"number","default":300,"minimum":0,"description":"Duration of the movement, in milliseconds"}},)"
                                                                                                            R"("required":["x1","y1","x2","y2"],"additionalProperties":false})",
                   "", false, false},
    ToolDefinition{
        "type", "Type text",
        "Types text into whatever field has the focus on the phone; tap the field first. It does not "
        "press Enter: use key with enter for that.",
        R"({"type":"object","properties":{"text":{"type":"string","description":"The text to type"}},)"
        R"("required":["text"],"additionalProperties":false})",
        "", false, false},
    ToolDefinition{
        "key", "Press a key",
        "Presses one of the phone's keys: home (go to the home screen), app_switch (show open apps), "
        "spotlight (open search), enter or delete (one character back).",
        R"({"type":"object","properties":{"key":{"type":"string",)"
        R"("enum":["home","app_switch","spotlight","enter","delete"]}},)"
        R"("required":["key"],"additionalProperties":false})",
        "", false, false},
    ToolDefinition{
        "tap_text", "Tap a text",
        "Takes a screenshot, reads its text and taps the centre of the text that matches: a label "
        "equal to the text first, then labels that contain it ignoring case, each in reading order "
        "(top to bottom, left to right). occurrence picks a later match; exact allows only equal "
        "labels. Says what it tapped and where; when nothing matches it fails and lists what the "
        "screen shows.",
        R"({"type":"object","properties":{"text":{"type":"string","minLength":1,"description":"The text to tap"},)"
        R"("occurrence":{"type":"integer","minimum":1,"default":1,"description":"Which match to tap, from 1"},)"
        R"("exact":{"type":"boolean","default":false,"description":"Only labels equal to the text"}},)"
        R"("required":["text"],"additionalProperties":false})",
        R"({"type":"object","properties":{"element":)" TW_ELEMENT_SCHEMA R"(,"centre":)" TW_POINT_SCHEMA
        R"(},"required":["element","centre"]})",
        false, false},
    ToolDefinition{
        "wait_for_text", "Wait for a text",
        "Takes screenshots and reads them until a text shows on the screen (equal, or contained "
        "ignoring case), then returns that piece of text with its centre and box in pixels of the "
        "last screenshot. Fails after timeout_ms and lists what the screen showed last. Use it after "
        "an action whose result takes a moment to appear.",
        R"({"type":"object","properties":{"text":{"type":"string","minLength":1,"description":"The text to wait for"},)"
        R"("timeout_ms":{"type":"integer","minimum":0,"maximum":60000,"default":10000,)"
        R"("description":"How long to wait, in milliseconds"}},)"
        R"("required":["text"],"additionalProperties":false})",
        R"({"type":"object","properties":{"element":)" TW_ELEMENT_SCHEMA R"(,"centre":)" TW_POINT_SCHEMA
        R"(,"waitedMs":{"type":"integer"}},"required":["element","centre","waitedMs"]})",
        true, false},
};

JsonObject listing(const ToolDefinition& tool, ProtocolVersion version) {
  JsonObject entry{{"name", std::string(tool.name)}};
  if (hasTitles(version)) entry.emplace_back("title", std::string(tool.title));
  entry.emplace_back("description", std::string(tool.description));
  entry.emplace_back("inputSchema", parseJsonConstant(tool.inputSchema));
  if (hasStructuredContent(version) && !tool.outputSchema.empty())
    entry.emplace_back("outputSchema", parseJsonConstant(tool.outputSchema));
  if (hasToolAnnotations(version)) {
    JsonObject annotations{{"title", std::string(tool.title)}, {"readOnlyHint", tool.readOnly}};
    if (!tool.readOnly) {
      // Input can delete a message as easily as it opens one; only the tools
      // that a second call leaves as they were (opening the app, asking for
      // permissions) are known to destroy nothing.
      annotations.emplace_back("destructiveHint", !tool.idempotent);
      annotations.emplace_back("idempotentHint", tool.idempotent);
    }
    annotations.emplace_back("openWorldHint", false);
    entry.emplace_back("annotations", std::move(annotations));
  }
  return entry;
}

}  // namespace

std::span<const ToolDefinition> toolDefinitions() { return kTools; }

const ToolDefinition* findTool(std::string_view name) {
  for (const ToolDefinition& tool : kTools)
    if (tool.name == name) return &tool;
  return nullptr;
}

const JsonArray& toolList(ProtocolVersion version) {
  auto build = [](ProtocolVersion v) {
    JsonArray tools;
    for (const ToolDefinition& tool : kTools) tools.push_back(listing(tool, v));
    return tools;
  };
  static const JsonArray lists[] = {build(ProtocolVersion::V2024_11_05), build(ProtocolVersion::V2025_03_26),
                                    build(ProtocolVersion::V2025_06_18)};
  return lists[static_cast<int>(version)];
}

}  // namespace tapwright::mcp
