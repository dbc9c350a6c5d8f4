// The session recorder behind --trace: every message and its reply, in order,
// with their times, the images the helper took or read (each stored once, as
// a file) and the pointer events it posted, as lines of script that the
// viewer (index.html, written first) loads from the file system.
//
// A step's record goes to disk whole, images first, before its reply is
// written, so a trace cut short by a crash ends with the last answered
// request. Each record line is written commented out and then made live with
// one two-byte write: a line the process died in the middle of stays a
// comment, and the file it is in still loads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "common/session_trace.h"
#include "platform/platform.h"
#include "trace/image_writer.h"
#include "trace/trace_files.h"
#include "trace/trace_options.h"

namespace tapwright {

enum class TraceFrontEnd { Lines, Mcp };

// A monotonic clock: the platform's, whose fake keeps virtual time.
using TraceClock = std::function<std::chrono::nanoseconds()>;

class TraceRecorder final : public SessionTrace {
 public:
  // Records in a chunk file before the next one begins.
  static constexpr std::uint64_t kStepsPerChunk = 100;

  // Makes the directory, writes the viewer and opens the first chunk; null,
  // with `error` set to a sentence, when any of that fails. Times come from
  // `clock`.
  static std::unique_ptr<TraceRecorder> start(const TraceOptions& options, TraceFrontEnd frontEnd,
                                              TraceClock clock, std::string& error);
  // Writes a step still waiting for its reply.
  ~TraceRecorder() override;

  void requestArrived(std::string_view message) override;
  void requestArrived(std::string_view message, std::chrono::nanoseconds readAt) override;
  void workStarted() override;
  void replying(std::string_view reply) override;
  void screenshotTaken(std::span<const std::uint8_t> png, std::int64_t width, std::int64_t height,
                       double scale, const Rect& windowFrame) override;
  void recognising(std::span<const std::uint8_t> image, std::int64_t width, std::int64_t height) override;
  void recognised(const JsonArray& elements) override;
  void gestureMapped(const Rect& windowFrame, double scale) override;
  void pointerPosted(MouseEventType type, Point at) override;

  // Bytes written into the directory so far (viewer, records and images).
  std::uint64_t bytesWritten() const;
  // Whether recording stopped on a failed write.
  bool stopped() const;

 private:
  struct Step {
    bool open = false;
    std::string message;  // long base64 already left out
    std::int64_t arrived = 0;
    std::int64_t started = 0;
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    nlohmann::ordered_json recognitions = nlohmann::ordered_json::array();
    nlohmann::ordered_json gestures = nlohmann::ordered_json::array();
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
  };

  TraceRecorder(const TraceOptions& options, TraceFrontEnd frontEnd, TraceClock clock);
  std::int64_t now() const;
  void finishStep(std::optional<std::string_view> reply);
  // The image as an entry of the step: its file, stored now unless it was
  // before, or why it is not stored.
  nlohmann::ordered_json storeImage(std::span<const std::uint8_t> bytes, std::int64_t width,
                                    std::int64_t height);
  bool writeLine(const std::string& line, bool isRecord);
  bool openChunk(std::uint64_t number);
  void stop(const std::string& why);

  TraceOptions options_;
  TraceFrontEnd frontEnd_;
  TraceClock clock_;
  std::chrono::nanoseconds origin_{};
  std::uint64_t budget_ = 0;

  mutable std::mutex mutex_;
  TraceDirectory directory_;
  TraceDirectory images_;
  std::unique_ptr<ImageWriter> writer_;
  TraceFile chunk_;
  TraceFile nextChunk_;
  std::uint64_t chunkNumber_ = 0;
  std::uint64_t recordsInChunk_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t steps_ = 0;
  bool stopped_ = false;
  bool capReached_ = false;
  Step step_;
  std::unordered_map<std::string, std::string> stored_;  // content hash -> file
};

}  // namespace tapwright
