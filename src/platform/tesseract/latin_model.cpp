#include "platform/tesseract/latin_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

namespace tapwright::ocr {
namespace {

// What the line reader loads. The legacy engine's parts (templates, its own
// word lists) are never needed by the LSTM engine and are not read.
constexpr std::array kKept = {ModelPart::config,      ModelPart::lstm,           ModelPart::lstmPunctuation,
                              ModelPart::lstmNumbers, ModelPart::lstmCharacters, ModelPart::lstmRecoder,
                              ModelPart::version};

// The format has had at most a few dozen components; a count beyond this is
// no trained-data file.
constexpr std::int32_t kMostComponents = 64;

template <typename Integer>
Integer littleEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(Integer); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return static_cast<Integer>(value);
}

void appendLittleEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::optional<std::string> lineReaderModel(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.seekg(0, std::ios::end);
  const auto size = static_cast<std::int64_t>(file.tellg());
  file.seekg(0);
  unsigned char countBytes[4];
  if (!file.read(reinterpret_cast<char*>(countBytes), 4)) return std::nullopt;
  const auto count = littleEndian<std::int32_t>(countBytes);
  if (count <= 0 || count > kMostComponents) return std::nullopt;
  std::vector<unsigned char> table(static_cast<std::size_t>(count) * 8);
  if (!file.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size())))
    return std::nullopt;
  std::vector<std::int64_t> offsets(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = littleEndian<std::int64_t>(&table[i * 8]);
  const std::int64_t firstByte = 4 + std::int64_t{count} * 8;
  // A component ends where the next present one starts, the last at the end
  // of the file.
  auto end = [&](std::size_t i) {
    for (std::size_t j = i + 1; j < offsets.size(); ++j)
      if (offsets[j] >= 0) return offsets[j];
    return size;
  };

  std::vector<std::string> parts(offsets.size());
  for (ModelPart part : kKept) {
    const auto i = static_cast<std::size_t>(part);
    if (i >= offsets.size() || offsets[i] < 0) continue;
    const std::int64_t start = offsets[i], stop = end(i);
    if (start < firstByte || stop < start || stop > size) return std::nullopt;
    parts[i].resize(static_cast<std::size_t>(stop - start));
    file.seekg(start);
    if (!file.read(parts[i].data(), static_cast<std::streamsize>(parts[i].size()))) return std::nullopt;
  }
  const auto network = static_cast<std::size_t>(ModelPart::lstm);
  if (network >= parts.size() || parts[network].empty()) return std::nullopt;

  std::string model;
  appendLittleEndian(model, static_cast<std::uint32_t>(count), 4);
  std::int64_t next = firstByte;
  for (const std::string& part : parts) {
    appendLittleEndian(model, static_cast<std::uint64_t>(part.empty() ? -1 : next), 8);
    next += static_cast<std::int64_t>(part.size());
  }
  for (const std::string& part : parts) model += part;
  return model;
}

}  // namespace tapwright::ocr
