#include "mcp/tool_catalog.h"

#include <array>
#include <string>

#include "mcp/mcp_json.h"

namespace tapwright::mcp {
namespace {

constexpr std::string_view kNoArguments = R"json({"type": "object", "properties": {}, "additionalProperties": false})json";

constexpr std::array kTools = {
    ToolDefinition{
        "status", "Mirroring status",
        "Reports whether iPhone Mirroring runs, where its window is on the computer's screen (a frame in "
        "screen points, or null when there is no usable window; never use these values to tap) and whether "
        "the helper has the Screen Recording and Accessibility permissions it needs. Changes nothing; use it "
        "to find out why another tool failed.",
        kNoArguments,
        R"json({
          "type": "object",
          "properties": {
            "running": {"type": "boolean"},
            "window": {"anyOf": [
              {"type": "object",
               "description": "The window's frame in screen points, not image pixels",
               "properties": {"x": {"type": "number"}, "y": {"type": "number"},
                              "width": {"type": "number"}, "height": {"type": "number"}},
               "required": ["x", "y", "width", "height"]},
              {"type": "null"}]},
            "permissions": {
              "type": "object",
              "properties": {"screenRecording": {"type": "boolean"}, "accessibility": {"type": "boolean"}},
              "required": ["screenRecording", "accessibility"]}
          },
          "required": ["running", "window", "permissions"]
        })json",
        true, true, false, &ToolRunner::status},
    ToolDefinition{
        "request_permissions", "Request permissions",
        "Asks the computer's user to grant Screen Recording and Accessibility to the app that runs the "
        "helper; the system may show its permission prompts. Returns whether each is granted now. Use it "
        "when status shows a permission missing, then ask the user to grant it.",
        kNoArguments,
        R"json({
          "type": "object",
          "properties": {"screenRecording": {"type": "boolean"}, "accessibility": {"type": "boolean"}},
          "required": ["screenRecording", "accessibility"]
        })json",
        false, true, false, &ToolRunner::plainCommand},
    ToolDefinition{
        "launch", "Open iPhone Mirroring",
        "Opens iPhone Mirroring on the computer (or brings it forward) and waits until its window shows; "
        "returns the window's frame in screen points (not image pixels: never tap with these values). Use "
        "it when status reports no window.",
        kNoArguments,
        R"json({
          "type": "object",
          "properties": {
            "window": {
              "type": "object",
              "description": "The window's frame in screen points, not image pixels",
              "properties": {"x": {"type": "number"}, "y": {"type": "number"},
                             "width": {"type": "number"}, "height": {"type": "number"}},
              "required": ["x", "y", "width", "height"]}
          },
          "required": ["window"]
        })json",
        false, true, false, &ToolRunner::plainCommand},
    ToolDefinition{
        "screenshot", "Screenshot",
        "Captures the phone's screen as shown in the iPhone Mirroring window and returns it as an image "
        "(PNG, or JPEG when a PNG would be too large) with its width and height. Take one before any tap, "
        "long_press or swipe: their coordinates are pixels of the last screenshot image, origin at its "
        "top-left corner. With with_text true it also reads the text on the screen and lists each piece "
        "with its box in the same pixels, so one call gives both.",
        R"json({
          "type": "object",
          "properties": {
            "with_text": {"type": "boolean", "default": false,
                          "description": "Also recognise the text on the screen and list it with boxes in the image's pixels"},
            "max_side": {"type": "integer", "minimum": 256, "maximum": 2000, "default": 1568,
                         "description": "The most pixels on the image's long side"},
            "format": {"type": "string", "enum": ["png", "jpeg"],
                       "description": "The image format; by default PNG when it fits, else JPEG"}
          },
          "additionalProperties": false
        })json",
        R"json({
          "type": "object",
          "properties": {
            "width": {"type": "integer"},
            "height": {"type": "integer"},
            "format": {"type": "string", "enum": ["png", "jpeg"]},
            "elements": {"type": "array", "items": {
              "type": "object",
              "properties": {"label": {"type": "string"}, "x": {"type": "integer"}, "y": {"type": "integer"},
                             "width": {"type": "integer"}, "height": {"type": "integer"},
                             "confidence": {"type": "number"}},
              "required": ["label", "x", "y", "width", "height", "confidence"]}}
          },
          "required": ["width", "height", "format"]
        })json",
        true, false, true, &ToolRunner::screenshot},
    ToolDefinition{
        "ocr", "Read text",
        "Takes a fresh screenshot, recognises the text on the phone's screen and returns each piece with "
        "its label, the centre and box of the text in pixels of the last screenshot image (where tap "
        "expects them), and a confidence from 0 to 1.",
        kNoArguments,
        R"json({
          "type": "object",
          "properties": {
            "elements": {"type": "array", "items": {
              "type": "object",
              "properties": {"label": {"type": "string"}, "x": {"type": "integer"}, "y": {"type": "integer"},
                             "width": {"type": "integer"}, "height": {"type": "integer"},
                             "confidence": {"type": "number"}},
              "required": ["label", "x", "y", "width", "height", "confidence"]}}
          },
          "required": ["elements"]
        })json",
        true, false, true, &ToolRunner::ocr},
    ToolDefinition{
        "tap", "Tap", "Taps the phone once at a point given in pixels of the last screenshot image.",
        R"json({
          "type": "object",
          "properties": {
            "x": {"type": "number", "description": "Distance from the left edge, in pixels of the last screenshot image"},
            "y": {"type": "number", "description": "Distance from the top edge, in pixels of the last screenshot image"}
          },
          "required": ["x", "y"],
          "additionalProperties": false
        })json",
        "", false, false, true, &ToolRunner::tap},
    ToolDefinition{
        "long_press", "Long press",
        "Touches the phone at a point given in pixels of the last screenshot image and holds, for context "
        "menus and for moving icons.",
        R"json({
          "type": "object",
          "properties": {
            "x": {"type": "number", "description": "Distance from the left edge, in pixels of the last screenshot image"},
            "y": {"type": "number", "description": "Distance from the top edge, in pixels of the last screenshot image"},
            "ms": {"type": "number", "minimum": 0, "maximum": 10000, "default": 800,
                   "description": "How long to hold, in milliseconds"}
          },
          "required": ["x", "y"],
          "additionalProperties": false
        })json",
        "", false, false, true, &ToolRunner::longPress},
    ToolDefinition{
        "swipe", "Swipe",
        "Drags a finger across the phone from one point to another, both in pixels of the last screenshot "
        "image: scrolls lists and pages, and swipes between screens. To scroll down, swipe upward (from a "
        "larger y to a smaller one).",
        R"json({
          "type": "object",
          "properties": {
            "x1": {"type": "number", "description": "Start, distance from the left edge, in pixels of the last screenshot image"},
            "y1": {"type": "number", "description": "Start, distance from the top edge, in pixels of the last screenshot image"},
            "x2": {"type": "number", "description": "End, distance from the left edge, in pixels of the last screenshot image"},
            "y2": {"type": "number", "description": "End, distance from the top edge, in pixels of the last screenshot image"},
            "ms": {"type": "number", "minimum": 0, "maximum": 10000, "default": 300,
                   "description": "Duration of the movement, in milliseconds"}
          },
          "required": ["x1", "y1", "x2", "y2"],
          "additionalProperties": false
        })json",
        "", false, false, true, &ToolRunner::swipe},
    ToolDefinition{
        "type", "Type text",
        "Types text into whatever field has the focus on the phone; tap the field first. At most 2000 "
        "characters a call: send a longer text in several calls. It does not press Enter: use key with "
        "enter for that.",
        R"json({
          "type": "object",
          "properties": {
            "text": {"type": "string", "maxLength": 2000, "description": "The text to type"}
          },
          "required": ["text"],
          "additionalProperties": false
        })json",
        "", false, false, true, &ToolRunner::type},
    ToolDefinition{
        "key", "Press a key",
        "Presses one of the phone's keys: home (go to the home screen), app_switch (show open apps), "
        "spotlight (open search), enter or delete (one character back).",
        R"json({
          "type": "object",
          "properties": {
            "key": {"type": "string", "enum": ["home", "app_switch", "spotlight", "enter", "delete"]}
          },
          "required": ["key"],
          "additionalProperties": false
        })json",
        "", false, false, true, &ToolRunner::key},
    ToolDefinition{
        "tap_text", "Tap a text",
        "Takes a screenshot, reads its text and taps the centre of the text that matches: a label equal to "
        "the text first, then labels that contain it ignoring case, each in reading order (top to bottom, "
        "left to right). occurrence picks a later match; exact allows only equal labels. Says what it "
        "tapped and where, in pixels of the last screenshot image; when nothing matches it fails and lists "
        "what the screen shows.",
        R"json({
          "type": "object",
          "properties": {
            "text": {"type": "string", "minLength": 1, "description": "The text to tap"},
            "occurrence": {"type": "integer", "minimum": 1, "default": 1, "description": "Which match to tap, from 1"},
            "exact": {"type": "boolean", "default": false, "description": "Only labels equal to the text"}
          },
          "required": ["text"],
          "additionalProperties": false
        })json",
        R"json({
          "type": "object",
          "properties": {
            "element": {
              "type": "object",
              "properties": {"label": {"type": "string"}, "x": {"type": "integer"}, "y": {"type": "integer"},
                             "width": {"type": "integer"}, "height": {"type": "integer"},
                             "confidence": {"type": "number"}},
              "required": ["label", "x", "y", "width", "height", "confidence"]},
            "centre": {"type": "object", "properties": {"x": {"type": "number"}, "y": {"type": "number"}},
                       "required": ["x", "y"]}
          },
          "required": ["element", "centre"]
        })json",
        false, false, true, &ToolRunner::tapText},
    ToolDefinition{
        "wait_for_text", "Wait for a text",
        "Takes screenshots and reads them until a text shows on the screen (equal, or contained ignoring "
        "case), then returns that piece of text with its centre and box in pixels of the last screenshot "
        "image. Fails after timeout_ms (at most 50000) and lists what the screen showed last. Use it after "
        "an action whose result takes a moment to appear.",
        R"json({
          "type": "object",
          "properties": {
            "text": {"type": "string", "minLength": 1, "description": "The text to wait for"},
            "timeout_ms": {"type": "integer", "minimum": 0, "maximum": 50000, "default": 10000,
                           "description": "How long to wait, in milliseconds"}
          },
          "required": ["text"],
          "additionalProperties": false
        })json",
        R"json({
          "type": "object",
          "properties": {
            "element": {
              "type": "object",
              "properties": {"label": {"type": "string"}, "x": {"type": "integer"}, "y": {"type": "integer"},
                             "width": {"type": "integer"}, "height": {"type": "integer"},
                             "confidence": {"type": "number"}},
              "required": ["label", "x", "y", "width", "height", "confidence"]},
            "centre": {"type": "object", "properties": {"x": {"type": "number"}, "y": {"type": "number"}},
                       "required": ["x", "y"]},
            "waitedMs": {"type": "integer"}
          },
          "required": ["element", "centre", "waitedMs"]
        })json",
        true, false, true, &ToolRunner::waitForText},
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
    annotations.emplace_back("openWorldHint", tool.openWorld);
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
                                    build(ProtocolVersion::V2025_06_18), build(ProtocolVersion::V2025_11_25)};
  return lists[static_cast<int>(version)];
}

}  // namespace tapwright::mcp
