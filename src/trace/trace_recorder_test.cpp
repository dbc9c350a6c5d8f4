// The session recorder against the fake desktop: the line protocol's loop
// served from a file of requests, the trace read back from its directory.
#include "trace/trace_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/base64.h"
#include "app/request_loop.h"
#include "fake/screen_desktop.h"

namespace tapwright {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ScreenDesktop;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t lineCount(const fs::path& path) {
  std::string text = fileText(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The records of a trace, as the viewer would load them: chunk after chunk,
// the next one only after a full one.
std::vector<json> records(const fs::path& trace) {
  std::vector<json> found;
  for (int chunk = 1;; ++chunk) {
    char name[32];
    std::snprintf(name, sizeof name, "steps-%06d.js", chunk);
    std::ifstream in(trace / name);
    if (!in) break;
    std::size_t inChunk = 0;
    for (std::string line; std::getline(in, line);) {
      // Live lines only: a line still commented out never reached the page.
      if (line.rfind("  record(", 0) != 0) continue;
      found.push_back(json::parse(line.substr(9, line.size() - 9 - 2)));
      ++inChunk;
    }
    if (inChunk < TraceRecorder::kStepsPerChunk) break;
  }
  return found;
}

// Watches the recorder from the loop's side: when a reply is about to be
// written, the replies before it are in the output and none more; when the
// recorder returns, its record is on disk. Also notes the virtual clock.
class OrderWatch : public SessionTrace {
 public:
  OrderWatch(TraceRecorder& recorder, testing::FakePlatform& platform, fs::path output, fs::path trace)
      : recorder_(recorder), platform_(platform), output_(std::move(output)), trace_(std::move(trace)) {}

  void requestArrived(std::string_view message) override {
    arrivals.push_back(platform_.nowMicroseconds);
    recorder_.requestArrived(message);
  }
  void requestArrived(std::string_view message, std::chrono::nanoseconds readAt) override {
    arrivals.push_back(platform_.nowMicroseconds);
    recorder_.requestArrived(message, readAt);
  }
  void workStarted() override { recorder_.workStarted(); }
  void replying(std::string_view reply) override {
    repliesBefore.push_back(lineCount(output_));
    recorder_.replying(reply);
    recordsAfter.push_back(records(trace_).size());
    endings.push_back(platform_.nowMicroseconds);
  }
  void screenshotTaken(std::span<const std::uint8_t> png, std::int64_t width, std::int64_t height,
                       double scale, const Rect& frame) override {
    recorder_.screenshotTaken(png, width, height, scale, frame);
  }
  void recognising(std::span<const std::uint8_t> image, std::int64_t width, std::int64_t height) override {
    recorder_.recognising(image, width, height);
  }
  void recognised(const JsonArray& elements) override { recorder_.recognised(elements); }
  void gestureMapped(const Rect& frame, double scale) override { recorder_.gestureMapped(frame, scale); }
  void pointerPosted(MouseEventType type, Point at) override { recorder_.pointerPosted(type, at); }

  std::vector<std::size_t> repliesBefore, recordsAfter;
  std::vector<std::uint64_t> arrivals, endings;

 private:
  TraceRecorder& recorder_;
  testing::FakePlatform& platform_;
  fs::path output_, trace_;
};

struct TraceRecorderTest : ::testing::Test {
  ScreenDesktop desktop;
  fs::path root;

  void SetUp() override {
    char pattern[] = "/tmp/trace-recorder-test-XXXXXX";
    root = ::mkdtemp(pattern);
    desktop.show({{"Settings", 100, 200, 300, 50}, {"Camera", 100, 400, 250, 50}});
    desktop.platform.nowMicroseconds = 5'000'000;  // the session starts late on the clock
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path trace() const { return root / "trace"; }
  TraceClock clock() {
    return [this] { return desktop.platform.monotonicTime(); };
  }

  std::unique_ptr<TraceRecorder> start(TraceOptions options = {},
                                       TraceFrontEnd frontEnd = TraceFrontEnd::Lines) {
    options.directory = trace().string();
    std::string error;
    auto recorder = TraceRecorder::start(options, frontEnd, clock(), error);
    EXPECT_TRUE(recorder) << error;
    return recorder;
  }

  // Serves the request lines through the line protocol's loop with the
  // recorder watching; the replies as written.
  std::string serve(TraceRecorder& recorder, const std::vector<std::string>& lines,
                    OrderWatch** watched = nullptr) {
    fs::path input = root / "input", output = root / "output";
    std::ofstream(input) << [&] {
      std::string all;
      for (const std::string& line : lines) all += line + "\n";
      return all;
    }();
    std::ofstream(output).close();
    static std::unique_ptr<OrderWatch> watch;
    watch = std::make_unique<OrderWatch>(recorder, desktop.platform, output, trace());
    if (watched) *watched = watch.get();
    desktop.state.trace = watch.get();
    int in = ::open(input.c_str(), O_RDONLY), out = ::open(output.c_str(), O_WRONLY | O_APPEND);
    serveRequests(desktop.context, in, out);
    ::close(in);
    ::close(out);
    desktop.state.trace = nullptr;
    return fileText(output);
  }
};

TEST_F(TraceRecorderTest, RecordsEveryStepInOrderWithItsTimesBeforeItsReply) {
  auto recorder = start();
  const std::string png = encodeBase64(*desktop.platform.pngBytes);
  OrderWatch* watch = nullptr;
  serve(*recorder,
        {R"({"cmd":"screenshot","id":1})", R"({"cmd":"ocr","id":2,"png":")" + png + R"("})",
         R"({"cmd":"tap","id":3,"x":200,"y":250})",
         R"({"cmd":"swipe","id":4,"x1":10,"y1":20,"x2":10,"y2":820})", R"({"cmd":"fly","id":5})", "not json"},
        &watch);

  std::vector<json> steps = records(trace());
  ASSERT_EQ(steps.size(), 6u);
  std::vector<std::string> commands;
  for (const json& step : steps) commands.push_back(step["command"]);
  EXPECT_EQ(commands, (std::vector<std::string>{"screenshot", "ocr", "tap", "swipe", "fly", ""}));
  // Reply n was written after record n was on disk, and not before.
  EXPECT_EQ(watch->repliesBefore, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(watch->recordsAfter, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i]["step"], i + 1);
    // Microseconds of the virtual clock from the start of the session.
    EXPECT_EQ(steps[i]["arrived"], watch->arrivals[i] - 5'000'000) << i;
    EXPECT_EQ(steps[i]["ended"], watch->endings[i] - 5'000'000) << i;
    EXPECT_EQ(steps[i]["started"], steps[i]["arrived"])
        << "nothing passes on the clock while a line is parsed";
  }
  // The tap: 120 ms to settle after activation, then 30 + 60 + 30 ms of events.
  EXPECT_EQ(steps[2]["ended"].get<std::int64_t>() - steps[2]["started"].get<std::int64_t>(), 240'000);
  EXPECT_EQ(steps[0]["ok"], true);
  EXPECT_EQ(steps[4]["ok"], false);
  EXPECT_EQ(steps[4]["error"], "Unknown command \"fly\".");
  EXPECT_EQ(steps[5]["error"], "Invalid JSON request.");
  EXPECT_EQ(steps[5]["request"], "<8 bytes that are not JSON, not recorded>");
}

TEST_F(TraceRecorderTest, StoresEachImageOnceAndReferencesIt) {
  desktop.platform.pngBytes = Bytes(5000, 7);
  desktop.platform.decodable[*desktop.platform.pngBytes] = {800, 1600};
  auto recorder = start();
  const std::string png = encodeBase64(*desktop.platform.pngBytes);
  std::string replies = serve(*recorder, {R"({"cmd":"screenshot","id":1})", R"({"cmd":"screenshot","id":2})",
                                          R"({"cmd":"ocr","id":3,"png":")" + png + R"("})"});
  ASSERT_NE(replies.find(png), std::string::npos) << "the reply itself keeps its image";
  std::vector<json> steps = records(trace());
  ASSERT_EQ(steps.size(), 3u);
  std::vector<fs::path> files(fs::directory_iterator(trace() / "images"), fs::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fileText(files[0]), std::string(5000, '\7'));
  const std::string file = "images/" + files[0].filename().string();
  const json& shot = steps[0]["images"][0];
  EXPECT_EQ(shot["file"], file);
  EXPECT_EQ(shot["kind"], "screenshot");
  EXPECT_EQ(shot["width"], 800);
  EXPECT_EQ(shot["scale"], 2.0);
  EXPECT_EQ(shot["window"], (json{{"x", 100.0}, {"y", 50.0}, {"width", 400.0}, {"height", 800.0}}));
  EXPECT_EQ(steps[1]["images"][0]["file"], file);
  EXPECT_EQ(steps[2]["recognitions"][0]["file"], file);
  EXPECT_EQ(steps[2]["recognitions"][0]["elements"][0]["label"], "Settings");
  EXPECT_EQ(steps[2]["recognitions"][0]["elements"][1]["x"], 100);
  // Neither request nor reply carries the base64 in the trace.
  EXPECT_EQ(fileText(trace() / "steps-000001.js").find(png.substr(0, 100)), std::string::npos);
  EXPECT_NE(steps[0]["reply"].get<std::string>().find("<6668 characters of base64 left out>"),
            std::string::npos);
  EXPECT_NE(steps[2]["request"].get<std::string>().find("<6668 characters of base64 left out>"),
            std::string::npos);
}

TEST_F(TraceRecorderTest, PointerEventsInScreenPointsAndScreenshotPixels) {
  auto recorder = start();
  serve(*recorder,
        {R"({"cmd":"tap","id":1,"x":200,"y":250})", R"({"cmd":"long_press","id":2,"x":20,"y":40,"ms":500})"});
  std::vector<json> steps = records(trace());
  ASSERT_EQ(steps.size(), 2u);
  const json& tap = steps[0]["gestures"][0];
  EXPECT_EQ(tap["scale"], 2.0);
  std::vector<std::string> types;
  for (const json& event : tap["events"]) {
    types.push_back(event["type"]);
    // The window is at (100, 50) with 2 pixels per point.
    EXPECT_EQ(event["screen"], (json{200.0, 175.0}));
    EXPECT_EQ(event["pixel"], (json{200.0, 250.0}));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"moved", "down", "up"}));
  // The events' times: 30 ms after the move comes the press, 60 ms later the release.
  EXPECT_EQ(tap["events"][1]["at"].get<std::int64_t>() - tap["events"][0]["at"].get<std::int64_t>(), 30'000);
  EXPECT_EQ(tap["events"][2]["at"].get<std::int64_t>() - tap["events"][1]["at"].get<std::int64_t>(), 60'000);
  const json& press = steps[1]["gestures"][0]["events"];
  ASSERT_EQ(press.size(), 2u + 8u + 1u);  // moved, down, 8 dragged, up
  EXPECT_EQ(press[5]["type"], "dragged");
  EXPECT_EQ(press[5]["pixel"], (json{20.0, 40.0}));
}

TEST_F(TraceRecorderTest, TypedTextIsOnlyCountedUnlessAskedFor) {
  desktop.platform.runningApps["com.apple.ScreenContinuity"] = {{7}};
  desktop.platform.frontmost = RunningApp{7};
  // Seven characters: a family of four people is one.
  const std::string secret = "pa55 w\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  {
    auto recorder = start();
    serve(*recorder, {R"({"cmd":"type","id":1,"text":")" + secret + R"("})",
                      R"({"cmd":"typo","id":2,"text":")" + secret + R"("})"});
    std::vector<json> steps = records(trace());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]["ok"], true) << steps[0].dump();
    EXPECT_EQ(steps[0]["request"], R"({"cmd":"type","id":1,"text":"<7 characters, not recorded>"})");
    EXPECT_EQ(steps[1]["request"], R"({"cmd":"typo","id":2,"text":"<7 characters, not recorded>"})");
    for (const auto& entry : fs::recursive_directory_iterator(trace()))
      if (entry.is_regular_file()) {
        EXPECT_EQ(fileText(entry.path()).find("pa55"), std::string::npos) << entry.path();
      }
  }
  fs::remove_all(trace());
  TraceOptions options;
  options.recordText = true;
  auto recorder = start(options);
  serve(*recorder, {R"({"cmd":"type","id":1,"text":")" + secret + R"("})"});
  EXPECT_EQ(records(trace())[0]["request"], R"({"cmd":"type","id":1,"text":")" + secret + R"("})");
}

TEST_F(TraceRecorderTest, PastTheCapImagesAreNotedNotStoredAndStepsGoOn) {
  // 700 KiB each: one fits under a cap of 1 MiB, two do not.
  const Bytes first(700 << 10, 1), second(700 << 10, 2);
  TraceOptions options;
  options.maxMegabytes = 1;
  auto recorder = start(options);
  auto shoot = [&](const Bytes& png) {
    desktop.platform.pngBytes = png;
    serve(*recorder, {R"({"cmd":"screenshot"})"});
  };
  shoot(first);
  shoot(second);
  shoot(first);
  std::vector<json> steps = records(trace());
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_TRUE(steps[0]["images"][0]["file"].is_string());
  EXPECT_TRUE(steps[1]["images"][0]["file"].is_null());
  EXPECT_EQ(steps[1]["images"][0]["note"],
            "Not stored: the trace reached its size limit (--trace-max-mb 1).");
  EXPECT_EQ(steps[2]["images"][0]["file"], steps[0]["images"][0]["file"])
      << "an image stored before is referenced";
  EXPECT_EQ(std::distance(fs::directory_iterator(trace() / "images"), fs::directory_iterator()), 1);
  EXPECT_LE(recorder->bytesWritten(), 1u << 20);

  fs::remove_all(trace());
  options.maxMegabytes = 0;
  recorder = start(options);
  shoot(first);
  EXPECT_TRUE(records(trace())[0]["images"][0]["file"].is_null());
  EXPECT_EQ(std::distance(fs::directory_iterator(trace() / "images"), fs::directory_iterator()), 0);
}

TEST_F(TraceRecorderTest, ChunksFollowOneAnotherAndEveryLineIsLive) {
  auto recorder = start();
  serve(*recorder, std::vector<std::string>(250, R"({"cmd":"fly"})"));
  EXPECT_EQ(records(trace()).size(), 250u);
  EXPECT_EQ(lineCount(trace() / "steps-000001.js"), 101u);  // the session line, then 100 steps
  EXPECT_EQ(lineCount(trace() / "steps-000002.js"), 100u);
  EXPECT_EQ(lineCount(trace() / "steps-000003.js"), 50u);
  EXPECT_FALSE(fs::exists(trace() / "steps-000004.js"));
  EXPECT_EQ(fileText(trace() / "steps-000001.js").find("//"), std::string::npos);
  // A chunk that is full has its successor, empty until a step comes.
  serve(*recorder, std::vector<std::string>(50, R"({"cmd":"fly"})"));
  EXPECT_TRUE(fs::exists(trace() / "steps-000004.js"));
  EXPECT_EQ(fs::file_size(trace() / "steps-000004.js"), 0u);
  EXPECT_EQ(records(trace()).size(), 300u);
}

TEST_F(TraceRecorderTest, AStepCutShortStaysACommentThatLoads) {
  auto recorder = start();
  serve(*recorder, {R"({"cmd":"fly","id":1})"});
  // As a process killed in the middle of writing the next record leaves it.
  std::ofstream(trace() / "steps-000001.js", std::ios::app) << "//record({\"step\":2,\"comm";
  EXPECT_EQ(records(trace()).size(), 1u);
  std::string text = fileText(trace() / "steps-000001.js");
  EXPECT_EQ(text.substr(0, 10), "  session(");
  EXPECT_NE(text.find("\n  record({\"step\":1,"), std::string::npos) << text;
}

TEST_F(TraceRecorderTest, TheDirectoryAndItsFilesArePrivate) {
  ::umask(0);  // even so
  auto recorder = start();
  serve(*recorder, {R"({"cmd":"screenshot"})"});
  ::umask(022);
  struct stat status {};
  ASSERT_EQ(::stat(trace().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(trace())) {
    ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, entry.is_directory() ? 0700u : 0600u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 4u);  // index.html, the chunk, images/ and the screenshot
  EXPECT_NE(fileText(trace() / "index.html").find("steps-"), std::string::npos);
}

TEST_F(TraceRecorderTest, RefusesADirectoryItCannotOwnWhole) {
  fs::create_directories(root / "used");
  std::ofstream(root / "used" / "notes.txt") << "mine";
  std::ofstream(root / "plain-file") << "x";
  fs::create_directory(root / "empty");
  fs::create_directory_symlink(root / "empty", root / "link");
  struct Case {
    fs::path path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {root / "used",
       "the trace directory \"" + (root / "used").string() + "\" is not empty; give a new or empty one."},
      {root / "plain-file",
       "the trace directory \"" + (root / "plain-file").string() + "\" is not a directory."},
      {root / "link", "the trace directory \"" + (root / "link").string() + "\" is not a directory."},
      {root / "missing" / "deeper", "cannot make the trace directory \"" +
                                        (root / "missing" / "deeper").string() +
                                        "\": No such file or directory."},
  };
  for (const Case& c : cases) {
    TraceOptions options;
    options.directory = c.path.string();
    std::string error;
    EXPECT_EQ(TraceRecorder::start(options, TraceFrontEnd::Lines, clock(), error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(fileText(root / "used" / "notes.txt"), "mine");
  // An empty directory that exists is used as it is.
  TraceOptions options;
  options.directory = (root / "empty").string();
  std::string error;
  EXPECT_NE(TraceRecorder::start(options, TraceFrontEnd::Lines, clock(), error), nullptr) << error;
}

}  // namespace
}  // namespace tapwright
