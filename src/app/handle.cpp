#include "app/handle.h"

#include <string>

#include "app/arguments.h"
#include "app/base64.h"
#include "common/helper_error.h"
#include "capture/recognize_text.h"
#include "capture/screenshot.h"
#include "input/gestures.h"
#include "input/keyboard.h"
#include "window/launch.h"
#include "window/mirroring_window.h"

namespace tapwright {
namespace {

constexpr double kLongPressDefaultMs = 800;
constexpr double kLongPressMovementMs = 50;
constexpr double kSwipeDefaultMs = 300;
constexpr double kSwipeHoldMs = 0;

JsonObject status(Context& context, const Request&) {
  auto window = findWindow(context);
  bool running = !context.platform.runningApplications(context.state.mirroringBundleId).empty();
  JsonValue frame = window ? JsonValue(frameJSON(window->frame)) : JsonValue(nullptr);
  bool screenRecording = context.platform.preflightScreenCaptureAccess();
  bool accessibility = context.platform.isProcessTrusted();
  return JsonObject{{"running", running},
                    {"window", std::move(frame)},
                    {"permissions", JsonObject{{"screenRecording", screenRecording},
                                               {"accessibility", accessibility}}}};
}

JsonObject requestPermissions(Context& context, const Request&) {
  bool screenRecording = context.platform.requestScreenCaptureAccess();
  bool accessibility = context.platform.isProcessTrustedWithPrompt();
  return JsonObject{{"screenRecording", screenRecording}, {"accessibility", accessibility}};
}

JsonObject launchCommand(Context& context, const Request&) {
  MirroringWindow window = launch(context);
  return JsonObject{{"window", frameJSON(window.frame)}};
}

JsonObject screenshotCommand(Context& context, const Request&) {
  Screenshot shot = screenshot(context);
  return JsonObject{{"png", encodeBase64(shot.png)},
                    {"width", shot.width},
                    {"height", shot.height},
                    {"scale", shot.scale}};
}

JsonObject ocrCommand(Context& context, const Request& request) {
  const ImageBytes png = imageMember(request);
  JsonArray elements;
  for (const TextElement& element : recognizeText(context, png.bytes()))
    elements.emplace_back(elementJSON(element));
  return JsonObject{{"elements", std::move(elements)}};
}

JsonObject tapCommand(Context& context, const Request& request) {
  double x = number(request, "x");
  double y = number(request, "y");
  tap(context, x, y);
  return {};
}

JsonObject longPressCommand(Context& context, const Request& request) {
  double x = number(request, "x");
  double y = number(request, "y");
  double ms = optionalMilliseconds(request, kLongPressDefaultMs);
  drag(context, {x, y}, {x, y}, kLongPressMovementMs, ms);
  return {};
}

JsonObject swipeCommand(Context& context, const Request& request) {
  double x1 = number(request, "x1");
  double y1 = number(request, "y1");
  double x2 = number(request, "x2");
  double y2 = number(request, "y2");
  double ms = optionalMilliseconds(request, kSwipeDefaultMs);
  drag(context, {x1, y1}, {x2, y2}, ms, kSwipeHoldMs);
  return {};
}

JsonObject typeCommand(Context& context, const Request& request) {
  typeText(context, textMember(request, "text"));
  return {};
}

JsonObject keyCommand(Context& context, const Request& request) {
  key(context, textMember(request, "key"));
  return {};
}

struct Command {
  std::string_view name;
  JsonObject (*run)(Context&, const Request&);
};

// Matched exactly and case-sensitively, in this order.
constexpr Command kCommands[] = {
    {"status", status},
    {"request_permissions", requestPermissions},
    {"launch", launchCommand},
    {"screenshot", screenshotCommand},
    {"ocr", ocrCommand},
    {"tap", tapCommand},
    {"long_press", longPressCommand},
    {"swipe", swipeCommand},
    {"type", typeCommand},
    {"key", keyCommand},
};

}  // namespace

Handled handle(Context& context, const Request& request) {
  std::string storage;
  std::string_view cmd;
  if (auto value = request.member("cmd"); value && value->isString()) cmd = value->string(storage);
  for (const Command& command : kCommands) {
    if (command.name == cmd) return command.run(context, request);
  }
  return HelperError("Unknown command \"" + std::string(cmd) + "\".");
}

}  // namespace tapwright
