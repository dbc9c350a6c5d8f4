/*
 * Records each message as one step in a folder that a browser page can show. start lays out the
 * folder; requestArrived opens a step, the calls made while it is open add images, recognitions
 * and gestures to step_, and replying closes it through finishStep, which writes one script line.
 * Images go to the writer thread and are waited for before the record that names them. The public
 * calls hold mutex_ while they work on the step, and the helpers they use expect it to be held. An
 * error while recording a step ends the recording through stop and is not passed on to the caller.
 */
#include "trace/trace_recorder.h"

#include <unistd.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "trace/step_summary.h"
#include "trace/trace_text.h"
#include "trace/viewer_page.h"

namespace tapwright {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kImagesFolder = "images";
constexpr std::uint64_t kPage = 4096;

// Chunk 1 is steps-000001.js. The buffer also holds the longest 64-bit number: 6 + 20 + 3
// characters and the end mark make 30.
std::string chunkName(std::uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "steps-%06" PRIu64 ".js", number);
  return name;
}

// The name is the hash as 32 hex digits, high half first, plus the ending. The same bytes get the
// same name, which is how storeImage finds repeats.
std::string contentName(std::span<const std::uint8_t> bytes) {
  XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  char name[48];
  // Named for what they hold, which the browser goes by: MCP sends JPEGs too.
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  std::snprintf(name, sizeof name, "%016" PRIx64 "%016" PRIx64 "%s", static_cast<std::uint64_t>(hash.high64),
                static_cast<std::uint64_t>(hash.low64), jpeg ? ".jpg" : ".png");
  return name;
}

std::string wallClockNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Just the part below a second: 1500 ms since the epoch gives 500, printed after the seconds as
  // 01.500Z.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

const char* eventName(MouseEventType type) {
  switch (type) {
    case MouseEventType::LeftMouseDown:
      return "down";
    case MouseEventType::LeftMouseUp:
      return "up";
    case MouseEventType::MouseMoved:
      return "moved";
    case MouseEventType::LeftMouseDragged:
      return "dragged";
  }
  return "other";
}

// pointerPosted reads these four keys back out of a gesture, so the names must match there.
json rectJSON(const Rect& rect) {
  return json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

// Declared ahead because the two overloads call each other for nested values.
json toJson(const JsonValue& value);

json toJson(const JsonObject& object) {
  json out = json::object();
  for (const auto& [key, member] : object) out[key] = toJson(member);
  return out;
}

json toJson(const JsonValue& value) {
  return std::visit(
      [](const auto& held) -> json {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, JsonArray>) {
          json out = json::array();
          for (const JsonValue& element : held) out.push_back(toJson(element));
          return out;
        } else if constexpr (std::is_same_v<Held, JsonObject>) {
          return toJson(held);
        } else if constexpr (std::is_same_v<Held, RawJson>) {
          return held.text;
        } else if constexpr (std::is_same_v<Held, EchoedJson>) {
          // The text is not parsed again; it goes into the record as a JSON string.
          return std::string(held.text);
        } else {
          return json(held);
        }
      },
      value.value);
}

// The result has to be a single line, since writeLine first puts it behind a // that ends at a
// line break. dump without indent gives one line and escapes breaks inside strings. Invalid UTF-8
// is replaced, where the default would throw.
std::string scriptLine(const char* call, const json& data) {
  return std::string(call) + "(" + data.dump(-1, ' ', false, json::error_handler_t::replace) + ");";
}

}  // namespace

// origin_ is read from clock_, so clock_ has to be declared before it in the class: members are
// initialised in that order.
TraceRecorder::TraceRecorder(const TraceOptions& options, TraceFrontEnd frontEnd, TraceClock clock)
    : options_(options), frontEnd_(frontEnd), clock_(std::move(clock)), origin_(clock_()) {
  // Megabytes to bytes: 1024 becomes 1073741824, and the largest allowed value, 2^30, becomes
  // 2^50.
  budget_ = options.maxMegabytes << 20;
}

std::unique_ptr<TraceRecorder> TraceRecorder::start(const TraceOptions& options, TraceFrontEnd frontEnd,
                                                    TraceClock clock, std::string& error) {
  std::unique_ptr<TraceRecorder> recorder(new TraceRecorder(options, frontEnd, std::move(clock)));
  recorder->directory_ = TraceDirectory::open(options.directory, error);
  if (!recorder->directory_.isOpen()) return nullptr;
  recorder->images_ = recorder->directory_.makeSubdirectory(kImagesFolder, error);
  if (!recorder->images_.isOpen()) return nullptr;
  // The writer keeps a reference to images_, so that directory must be open before this and must
  // not be replaced while the writer lives.
  recorder->writer_ = std::make_unique<ImageWriter>(recorder->images_);

  TraceFile page = recorder->directory_.create("index.html");
  if (!page.isOpen() || !page.append(viewerPage())) {
    error = "cannot write index.html: " + errorText(errno) + ".";
    return nullptr;
  }
  // The page counts towards the size limit, as images and script lines do.
  recorder->written_ += page.size();
  if (!recorder->openChunk(1)) {
    error = "cannot write " + chunkName(1) + ": " + errorText(errno) + ".";
    return nullptr;
  }
  json session{{"started", wallClockNow()},
               {"frontEnd", frontEnd == TraceFrontEnd::Mcp ? "mcp" : "lines"},
               {"typedText", options.recordText},
               {"maxMegabytes", options.maxMegabytes},
               {"stepsPerChunk", kStepsPerChunk}};
  // Not a record, so it does not use up one of the chunk's steps.
  if (!recorder->writeLine(scriptLine("session", session), false)) {
    error = "cannot write " + chunkName(1) + ": " + errorText(errno) + ".";
    return nullptr;
  }
  return recorder;
}

TraceRecorder::~TraceRecorder() {
  std::lock_guard lock(mutex_);
  // A step still open at the end is recorded without a reply.
  if (step_.open) finishStep(std::nullopt);
}

// Takes no lock, so it can be called with mutex_ held. Times are microseconds since the recorder
// was made.
std::int64_t TraceRecorder::now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock_() - origin_).count();
}

std::uint64_t TraceRecorder::bytesWritten() const {
  std::lock_guard lock(mutex_);
  return written_;
}

bool TraceRecorder::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void TraceRecorder::requestArrived(std::string_view message) { requestArrived(message, clock_()); }

// readAt must come from the same clock as origin_, or the difference means nothing. It may lie
// before this call, so time spent waiting for the lock does not shift the arrival.
void TraceRecorder::requestArrived(std::string_view message, std::chrono::nanoseconds readAt) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  try {
    // A step whose reply never came through here (written in pieces when
    // memory ran out) is kept without one.
    if (step_.open) finishStep(std::nullopt);
    step_ = Step{};
    step_.open = true;
    // Both start out equal; workStarted moves started on, and the gap between them is the wait.
    step_.arrived = step_.started =
        std::chrono::duration_cast<std::chrono::microseconds>(readAt - origin_).count();
    step_.message = withoutLongBase64(message);
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::workStarted() {
  std::lock_guard lock(mutex_);
  if (step_.open) step_.started = now();
}

void TraceRecorder::replying(std::string_view reply) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open) return;
  try {
    // An empty reply counts as none: the record then has null and a note.
    finishStep(reply.empty() ? std::nullopt : std::optional(reply));
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::finishStep(std::optional<std::string_view> reply) {
  // Taken before waiting for the image files, so the time for writing them is not counted in the
  // step.
  std::int64_t ended = now();
  step_.open = false;
  if (stopped_) return;
  // The images this step refers to are on disk before its record.
  for (const ImageWriter::Failure& failure : writer_->finish()) {
    std::string path = std::string(kImagesFolder) + "/" + failure.name;
    // Forgets the name, so the same picture is tried again the next time it turns up instead of
    // being pointed at as stored.
    stored_.erase(failure.name);
    // An image can be named in both lists, and neither may keep a path to a file that was removed.
    for (json* list : {&step_.images, &step_.recognitions}) {
      for (json& entry : *list) {
        if (entry["file"] != path) continue;
        entry["file"] = nullptr;
        entry["note"] = "Not stored: " + failure.reason + ".";
      }
    }
  }
  std::optional<std::string> shortReply;
  if (reply) shortReply = withoutLongBase64(*reply);
  StepSummary summary =
      summariseStep(step_.message, shortReply, frontEnd_ == TraceFrontEnd::Mcp, options_.recordText);
  json record{{"step", ++steps_},
              {"command", summary.command},
              {"arrived", step_.arrived},
              {"started", step_.started},
              {"ended", ended},
              {"request", summary.request},
              {"reply", summary.reply ? json(*summary.reply) : json(nullptr)},
              {"ok", summary.ok ? json(*summary.ok) : json(nullptr)}};
  // An unknown outcome is not false, so it gets a null ok and no error member.
  if (summary.ok == false) record["error"] = summary.error;
  if (!step_.images.empty()) record["images"] = std::move(step_.images);
  if (!step_.recognitions.empty()) record["recognitions"] = std::move(step_.recognitions);
  if (!step_.gestures.empty()) record["gestures"] = std::move(step_.gestures);
  if (!reply) step_.notes.push_back("No reply was recorded for this message.");
  if (!step_.notes.empty()) record["notes"] = std::move(step_.notes);
  if (!writeLine(scriptLine("record", record), true))
    stop("cannot write " + chunkName(chunkNumber_) + ": " + errorText(errno));
}

json TraceRecorder::storeImage(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height) {
  json entry{{"width", width}, {"height", height}, {"bytes", bytes.size()}};
  std::string name = contentName(bytes);
  std::string path = std::string(kImagesFolder) + "/" + name;
  // Looked up before the limit is checked, so a picture stored earlier can still be named after
  // the limit is reached.
  if (stored_.count(name)) {
    entry["file"] = path;
    return entry;
  }
  // Once reached, the limit holds for every later new image, even one that would fit. With a
  // budget of 1048576 and 1000000 written, 60000 bytes are refused, and so are 10 bytes after
  // that. Records are not held back by it.
  if (capReached_ || written_ + bytes.size() > budget_) {
    capReached_ = true;
    entry["file"] = nullptr;
    entry["note"] = "Not stored: the trace reached its size limit (--trace-max-mb " +
                    std::to_string(options_.maxMegabytes) + ").";
    return entry;
  }
  writer_->write(name, bytes);
  // Counted when queued, not when written, so images still waiting are part of the next check.
  written_ += bytes.size();
  stored_.emplace(name, path);
  entry["file"] = path;
  return entry;
}

void TraceRecorder::screenshotTaken(std::span<const std::uint8_t> png, std::int64_t width,
                                    std::int64_t height, double scale, const Rect& windowFrame) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open) return;
  try {
    // The bytes are copied into the queue if they are new, so the caller's buffer is not needed
    // afterwards.
    json entry = storeImage(png, width, height);
    entry["kind"] = "screenshot";
    entry["scale"] = scale;
    entry["window"] = rectJSON(windowFrame);
    entry["at"] = now();
    step_.images.push_back(std::move(entry));
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::recognising(std::span<const std::uint8_t> image, std::int64_t width,
                                std::int64_t height) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open) return;
  try {
    json entry = storeImage(image, width, height);
    // The screenshot just taken is read again: it is listed once.
    bool listed = false;
    // Equal paths mean equal content. Images that were not stored have null here, and two nulls do
    // not show that the pictures are the same, hence the is_string test.
    for (const json& earlier : step_.images)
      if (entry["file"].is_string() && earlier["file"] == entry["file"]) listed = true;
    if (!listed) {
      entry["kind"] = "recognised";
      entry["at"] = now();
      step_.images.push_back(entry);
    }
    step_.recognitions.push_back(json{{"file", entry["file"]}, {"width", width}, {"height", height}});
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::recognised(const JsonArray& elements) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open || step_.recognitions.empty()) return;
  try {
    // Belongs to the latest recognising call, which must come first; a second result for it
    // replaces the first.
    json& last = step_.recognitions.back();
    json found = json::array();
    for (const JsonValue& element : elements) found.push_back(toJson(element));
    last["elements"] = std::move(found);
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::gestureMapped(const Rect& windowFrame, double scale) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open) return;
  try {
    // Starts an empty event list that later pointerPosted calls fill, until the next gesture
    // begins.
    step_.gestures.push_back(
        json{{"window", rectJSON(windowFrame)}, {"scale", scale}, {"events", json::array()}});
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

void TraceRecorder::pointerPosted(MouseEventType type, Point at) {
  std::lock_guard lock(mutex_);
  if (stopped_ || !step_.open || step_.gestures.empty()) return;
  try {
    json& gesture = step_.gestures.back();
    double scale = gesture["scale"].get<double>();
    Rect frame{gesture["window"]["x"].get<double>(), gesture["window"]["y"].get<double>(),
               gesture["window"]["width"].get<double>(), gesture["window"]["height"].get<double>()};
    // Back into the pixels of the screenshot the gesture's points came from.
    gesture["events"].push_back(
        json{{"type", eventName(type)},
             {"at", now()},
             {"screen", {at.x, at.y}},
             {"pixel", {(at.x - minX(frame)) * scale, (at.y - minY(frame)) * scale}}});
  } catch (const std::exception& error) {
    stop(error.what());
  }
}

// The current chunk is replaced only after the new file is open, so a failure leaves it and its
// count as they were.
bool TraceRecorder::openChunk(std::uint64_t number) {
  TraceFile file = directory_.create(chunkName(number));
  if (!file.isOpen()) return false;
  chunk_ = std::move(file);
  chunkNumber_ = number;
  recordsInChunk_ = 0;
  return true;
}

// The line is first appended as a // comment, and the two slashes are then overwritten with
// spaces. If the process dies in between, the browser skips the line instead of running half a
// call.
bool TraceRecorder::writeLine(const std::string& line, bool isRecord) {
  // The viewer loads the next chunk only after a full one, so the next file
  // exists before the line that fills this one goes live.
  bool fills = isRecord && recordsInChunk_ + 1 == kStepsPerChunk;
  if (fills) {
    nextChunk_ = directory_.create(chunkName(chunkNumber_ + 1));
    if (!nextChunk_.isOpen()) return false;
  }
  // Two bytes that straddle a page could be half written by a dying process.
  std::string text = (chunk_.size() % kPage == kPage - 1 ? " //" : "//") + line + "\n";
  // Worked out before append moves size(). At size 4095 a leading space fills the page, and the
  // slashes lie at 4096 and 4097, both in the next one.
  std::uint64_t live = chunk_.size() + (text[0] == ' ' ? 1 : 0);
  if (!chunk_.append(text) || !chunk_.overwrite(live, "  ")) return false;
  written_ += text.size();
  if (isRecord) ++recordsInChunk_;
  if (fills) {
    // The switch comes after the full line is live; the move also closes the finished chunk.
    chunk_ = std::move(nextChunk_);
    ++chunkNumber_;
    recordsInChunk_ = 0;
  }
  return true;
}

// Keeps the first reason and reports it once. Nothing here sets stopped_ back, so later steps are
// not recorded.
void TraceRecorder::stop(const std::string& why) {
  if (stopped_) return;
  stopped_ = true;
  std::string message = "tapwright-mirroring: the trace stopped: " + why + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
}

}  // namespace tapwright
