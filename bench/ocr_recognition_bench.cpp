// Decoding and recognition through the X11 backend, as `ocr` runs them after
// the channel: the stand-in's home screen and a page of dense text, both
// 1170 x 2532 (bench/data). The engines load before the first timed run.
//
//   micro_bench --benchmark_filter=OcrRecognize
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/x11/x11_platform.h"

namespace {

using namespace tapwright;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void recognize(benchmark::State& state, const char* file) {
  const Bytes png = readFile(std::string(TAPWRIGHT_SOURCE_DIR "/bench/data/") + file);
  x11::X11Platform platform;
  std::size_t lines = 0;
  platform.recognizeText(*platform.decodeImage(png), TextRecognitionSettings{});  // loads the engines
  for (auto _ : state) {
    auto image = platform.decodeImage(png);
    lines = platform.recognizeText(*image, TextRecognitionSettings{}).size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_OcrRecognizeHomeScreen(benchmark::State& state) { recognize(state, "home_screen_1170x2532.png"); }
BENCHMARK(BM_OcrRecognizeHomeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrRecognizeDenseText(benchmark::State& state) { recognize(state, "dense_text_1170x2532.png"); }
BENCHMARK(BM_OcrRecognizeDenseText)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
