// What a session recorder is told as requests pass: the front ends report each
// message and its reply, the operations the images they took or read and the
// pointer events they posted. The recorder only watches: nothing it does
// changes a reply, and a recorder that fails stops recording, not serving.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/json_value.h"
#include "platform/geometry.h"
#include "platform/platform.h"

namespace tapwright {

class SessionTrace {
 public:
  virtual ~SessionTrace() = default;

  // --- Front ends, in this order for each message ---------------------------
  // A message was read (the whole line as it came). Marks its arrival and,
  // until workStarted says otherwise, the start of its work.
  virtual void requestArrived(std::string_view message) = 0;
  // The same for a message read earlier, at `readAt` on the clock the
  // recorder was given, that waited for its turn.
  virtual void requestArrived(std::string_view message, std::chrono::nanoseconds readAt) = 0;
  // The work on the message begins now.
  virtual void workStarted() = 0;
  // The reply line about to be written, without its line feed; empty when the
  // message gets no reply. The step's record is on disk when this returns, so
  // a process that dies after it leaves the step in the trace.
  virtual void replying(std::string_view reply) = 0;

  // --- Operations, between workStarted and replying --------------------------
  // A screenshot the helper took of the window at `windowFrame` (screen points).
  virtual void screenshotTaken(std::span<const std::uint8_t> png, std::int64_t width, std::int64_t height,
                               double scale, const Rect& windowFrame) = 0;
  // An image handed to text recognition, decoded to this size.
  virtual void recognising(std::span<const std::uint8_t> image, std::int64_t width, std::int64_t height) = 0;
  // What recognition found in that image: element objects as `ocr` replies them.
  virtual void recognised(const JsonArray& elements) = 0;
  // A gesture's points map to the screen through this window frame and scale.
  virtual void gestureMapped(const Rect& windowFrame, double scale) = 0;
  // One pointer event posted at a screen point.
  virtual void pointerPosted(MouseEventType type, Point at) = 0;
};

}  // namespace tapwright
