// PNG encoding of a phone-sized screenshot: every row filter at a range of
// libdeflate levels, with the file size as a counter, to choose the settings
// `screenshot` uses; and decoding, which `ocr` starts with.
//
//   micro_bench --benchmark_filter=Png
//
// The image is the stand-in's home screen at 1170 x 2532 (bench/data), or the
// PNG file named by TAPWRIGHT_BENCH_PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/image/png.h"

namespace {

using namespace tapwright;
using namespace tapwright::image;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes& pngFile() {
  static const Bytes bytes = [] {
    const char* path = std::getenv("TAPWRIGHT_BENCH_PNG");
    return readFile(path ? path : TAPWRIGHT_SOURCE_DIR "/bench/data/home_screen_1170x2532.png");
  }();
  return bytes;
}

// The screenshot as the X server hands it over: B, G, R, x.
const Bitmap& capturedBitmap() {
  static const std::unique_ptr<Bitmap> bitmap = [] {
    auto rgba = decodePng(pngFile());
    if (!rgba) throw std::runtime_error("not a PNG file");
    auto bgrx = Bitmap::allocate(rgba->width(), rgba->height(), ChannelOrder::Bgrx);
    for (std::int64_t y = 0; y < rgba->height(); ++y) {
      const std::uint8_t* in = rgba->row(y);
      std::uint8_t* out = bgrx->row(y);
      for (std::int64_t x = 0; x < rgba->width(); ++x, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
      }
    }
    return bgrx;
  }();
  return *bitmap;
}

void BM_PngEncode(benchmark::State& state) {
  PngSettings settings{static_cast<int>(state.range(1)), static_cast<PngFilter>(state.range(0))};
  const Bitmap& bitmap = capturedBitmap();
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = encodePng(bitmap, settings);
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetLabel(std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height()));
}
BENCHMARK(BM_PngEncode)
    ->ArgNames({"filter", "level"})
    ->ArgsProduct({{0, 1, 2, 4, 5}, {1, 2, 4, 6}})
    ->Unit(benchmark::kMillisecond);

void BM_PngEncodeDefaults(benchmark::State& state) {
  const Bitmap& bitmap = capturedBitmap();
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = encodePng(bitmap);
    size = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncodeDefaults)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
  const Bytes& png = pngFile();
  for (auto _ : state) benchmark::DoNotOptimize(decodePng(png));
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

}  // namespace
