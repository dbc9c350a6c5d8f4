// Carrying out a tools/call: the line protocol's commands through the same
// `handle` the request loop uses, and the tools made of several steps through
// the core operations, each result in the content blocks a model reads.
//
// Every coordinate a tool takes or gives is in pixels of the last image this
// front end returned, which is usually smaller than the line protocol's
// screenshot: the runner maps points to the line protocol's pixels on the way
// in and boxes back on the way out, so a model never scales anything.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "capture/recognize_text.h"
#include "capture/text_match.h"
#include "common/context.h"
#include "common/json_value.h"
#include "mcp/protocol_version.h"
#include "mcp/tool_arguments.h"

namespace tapwright::mcp {

struct ToolResult {
  JsonArray content;
  std::optional<JsonObject> structured;
  bool isError = false;
};

// The result object of tools/call in the form of the version: structured
// content only where the version has it.
JsonObject toolResultJSON(ToolResult result, ProtocolVersion version);

// The most bytes of a whole tools/call answer that hosts take.
inline constexpr std::size_t kMostAnswerBytes = 1'000'000;
// The long side of a screenshot image unless the host asks otherwise: what
// model APIs scale larger images down to anyway.
inline constexpr std::int64_t kDefaultImageSide = 1568;

class ToolRunner {
 public:
  explicit ToolRunner(Context& context) : context_(context) {}

  // The tool's result; a failure of the command, and arguments that do not
  // fit the tool's schema, are results with isError and the message as their
  // text. nullopt when no tool has that name. `arguments` is the object of the
  // call's arguments, if it has any; `resultBudget` the most bytes the result
  // object may take. Throws OperationCancelled when the call was cancelled.
  std::optional<ToolResult> call(std::string_view name, const std::optional<MemberValue>& arguments,
                                 std::size_t resultBudget = kMostAnswerBytes);

  // The tools, as the table names them.
  ToolResult status(const ToolArguments& arguments);
  ToolResult plainCommand(const ToolArguments& arguments);
  ToolResult screenshot(const ToolArguments& arguments);
  ToolResult ocr(const ToolArguments& arguments);
  ToolResult tap(const ToolArguments& arguments);
  ToolResult longPress(const ToolArguments& arguments);
  ToolResult swipe(const ToolArguments& arguments);
  ToolResult type(const ToolArguments& arguments);
  ToolResult key(const ToolArguments& arguments);
  ToolResult tapText(const ToolArguments& arguments);
  ToolResult waitForText(const ToolArguments& arguments);

 private:
  // Runs the line-protocol command of the running tool through `handle` with
  // the named arguments, read where they lie in the message, except those in
  // `replaced` (name and JSON text); throws the command's failure.
  JsonObject command(const ToolArguments& arguments, std::initializer_list<std::string_view> members = {},
                     std::initializer_list<std::pair<std::string_view, std::string>> replaced = {});
  // Line-protocol screenshot pixels per pixel of the last image returned (or,
  // before the first, of the image a screenshot would return now).
  double linePixelsPerImagePixel();
  // A point given by the model, in the line protocol's pixels, as JSON text.
  std::string toLine(const ToolArguments& arguments, std::string_view name, double factor);
  TextElement toImage(const TextElement& element, double factor) const;
  PixelPoint toImage(PixelPoint point, double factor) const;

  Context& context_;
  std::string_view tool_;
  std::size_t resultBudget_ = kMostAnswerBytes;
  // Image pixels per window point of the last image returned.
  std::optional<double> imageScale_;
};

}  // namespace tapwright::mcp
