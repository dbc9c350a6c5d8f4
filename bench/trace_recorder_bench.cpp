// What the session recorder itself costs a request: the hooks of one step as
// the front end and the operations call them, writing into a directory under
// /tmp. The request's own work between the hooks (encoding a screenshot's
// reply, recognition) runs untimed, as it does in the helper while the image
// file is written; bench/trace_overhead.py measures whole requests side by side.
//
//   micro_bench --benchmark_filter=TraceStep
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "app/base64.h"
#include "trace/trace_recorder.h"

namespace {

using namespace tapwright;
namespace fs = std::filesystem;

// A fresh trace directory for one benchmark, removed afterwards.
struct Trace {
  Trace() {
    char pattern[] = "/tmp/trace-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    TraceOptions options;
    options.directory = (root / "trace").string();
    options.maxMegabytes = kTraceLargestMaxMegabytes;
    std::string error;
    recorder = TraceRecorder::start(
        options, TraceFrontEnd::Lines, [] { return std::chrono::steady_clock::now().time_since_epoch(); },
        error);
    if (!recorder) throw std::runtime_error(error);
  }
  ~Trace() {
    recorder.reset();
    fs::remove_all(root);
  }
  fs::path root;
  std::unique_ptr<TraceRecorder> recorder;
};

// A phone screenshot's weight in bytes, made new by its first 8 bytes.
Bytes image(std::size_t size) {
  Bytes bytes(size);
  std::mt19937 random(3);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void stamp(Bytes& bytes, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
}

void TraceStepScreenshot(benchmark::State& state) {
  Trace trace;
  Bytes png = image(static_cast<std::size_t>(state.range(0)));
  std::uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stamp(png, ++n);
    state.ResumeTiming();
    trace.recorder->requestArrived(R"({"cmd":"screenshot","id":1})");
    trace.recorder->workStarted();
    trace.recorder->screenshotTaken(png, 1170, 2532, 3.0, Rect{0, 0, 390, 844});
    state.PauseTiming();
    // The helper's own work before the reply: the base64 and the line.
    const std::string reply =
        R"({"png":")" + encodeBase64(png) + R"(","width":1170,"height":2532,"scale":3,"id":1,"ok":true})";
    state.ResumeTiming();
    trace.recorder->replying(reply);
  }
  state.SetLabel("new image each time");
}
BENCHMARK(TraceStepScreenshot)
    ->Arg(70'000)
    ->Arg(3'000'000)
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void TraceStepOcr(benchmark::State& state) {
  Trace trace;
  Bytes png = image(static_cast<std::size_t>(state.range(0)));
  const std::string line = R"({"cmd":"ocr","id":2,"png":")" + encodeBase64(png) + R"("})";
  JsonArray elements;
  for (int i = 0; i < 40; ++i)
    elements.emplace_back(JsonObject{{"label", "Label " + std::to_string(i)},
                                     {"x", i},
                                     {"y", 2 * i},
                                     {"width", 100},
                                     {"height", 20},
                                     {"confidence", 0.9f}});
  std::string reply = R"({"elements":[)";
  for (int i = 0; i < 40; ++i)
    reply += (i ? "," : "") +
             std::string(R"({"label":"Label","x":1,"y":2,"width":100,"height":20,"confidence":0.9})");
  reply += R"(],"id":2,"ok":true})";
  std::uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stamp(png, ++n);
    state.ResumeTiming();
    trace.recorder->requestArrived(line);
    trace.recorder->workStarted();
    trace.recorder->recognising(png, 1170, 2532);
    state.PauseTiming();
    // Recognition of a phone screen takes the better part of a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state.ResumeTiming();
    trace.recorder->recognised(elements);
    trace.recorder->replying(reply);
  }
  state.SetLabel("new image each time");
}
BENCHMARK(TraceStepOcr)->Arg(3'000'000)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void TraceStepTap(benchmark::State& state) {
  Trace trace;
  for (auto _ : state) {
    trace.recorder->requestArrived(R"({"cmd":"tap","id":3,"x":585,"y":1266})");
    trace.recorder->workStarted();
    trace.recorder->gestureMapped(Rect{0, 0, 390, 844}, 3.0);
    trace.recorder->pointerPosted(MouseEventType::MouseMoved, {195, 422});
    trace.recorder->pointerPosted(MouseEventType::LeftMouseDown, {195, 422});
    trace.recorder->pointerPosted(MouseEventType::LeftMouseUp, {195, 422});
    trace.recorder->replying(R"({"id":3,"ok":true})");
  }
}
BENCHMARK(TraceStepTap)->Unit(benchmark::kMicrosecond);

void TraceStepType(benchmark::State& state) {
  Trace trace;
  for (auto _ : state) {
    trace.recorder->requestArrived(R"({"cmd":"type","id":4,"text":"correct horse battery staple"})");
    trace.recorder->workStarted();
    trace.recorder->replying(R"({"id":4,"ok":true})");
  }
}
BENCHMARK(TraceStepType)->Unit(benchmark::kMicrosecond);

}  // namespace
