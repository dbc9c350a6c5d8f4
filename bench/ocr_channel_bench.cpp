// What a 10 MB `ocr` line costs the helper before recognition starts: reading
// the line, parsing it and decoding its base64, through the helper's own
// reader, parser and argument reader. bench/ocr_channel.py compares it with
// Python's json.loads and base64.b64decode on the same line.
//
//   micro_bench --benchmark_filter=OcrChannel
//
// The line is the one in the file named by TAPWRIGHT_OCR_LINE, or one made here.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "app/arguments.h"
#include "app/base64.h"
#include "app/line_reader.h"
#include "app/request.h"

namespace {

using namespace tapwright;

std::string ocrLine() {
  if (const char* path = std::getenv("TAPWRIGHT_OCR_LINE")) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::mt19937 random(11);
  Bytes payload(10 * 1000 * 1000 * 3 / 4);
  for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
  return R"({"cmd":"ocr","id":1,"png":")" + encodeBase64(payload) + "\"}\n";
}

// The line in an in-memory file, read through a descriptor as standard input is.
int lineFile(const std::string& line) {
  int fd = memfd_create("ocr-line", 0);
  if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("cannot make the line file");
  }
  return fd;
}

void BM_OcrChannel(benchmark::State& state) {
  const std::string line = ocrLine();
  const int fd = lineFile(line);
  RequestParser parser;  // kept from line to line, as the request loop keeps it
  std::size_t decoded = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    // A new reader each time: its buffer grows for the line as on a first request.
    LineReader reader(fd, kRequestPadding);
    std::string_view text;
    if (reader.next(text) != LineReader::Status::Line) throw std::runtime_error("no line");
    auto request = parser.parse(text.data(), text.size());
    if (!request) throw std::runtime_error("not a request");
    ImageBytes png = imageMember(*request);
    decoded = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["line_bytes"] = static_cast<double>(line.size());
  state.counters["decoded_bytes"] = static_cast<double>(decoded);
}
BENCHMARK(BM_OcrChannel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three steps apart, to see where the time goes.
void BM_OcrChannelStepRead(benchmark::State& state) {
  const std::string line = ocrLine();
  const int fd = lineFile(line);
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    LineReader reader(fd, kRequestPadding);
    std::string_view text;
    reader.next(text);
    benchmark::DoNotOptimize(text.data());
  }
  close(fd);
}
BENCHMARK(BM_OcrChannelStepRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrChannelStepParse(benchmark::State& state) {
  std::string line = ocrLine();
  const std::size_t length = line.size() - 1;
  line.resize(line.size() + kRequestPadding);
  RequestParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(line.data(), length));
}
BENCHMARK(BM_OcrChannelStepParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrChannelStepBase64(benchmark::State& state) {
  const std::string line = ocrLine();
  const std::size_t start = line.find("\"png\":\"") + 7;
  const std::string_view text(line.data() + start, line.rfind('"') - start);
  for (auto _ : state) benchmark::DoNotOptimize(decodeBase64(text));
}
BENCHMARK(BM_OcrChannelStepBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
