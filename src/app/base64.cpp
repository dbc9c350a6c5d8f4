#include "app/base64.h"

#include <array>
#include <cstring>

namespace tapwright {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kBad = 0x01000000;

// Four tables, one per position in a quantum, each giving the character's six
// bits already shifted into place in the 24-bit group; a bad character sets bit
// 24, so one test per quantum finds any of them.
struct DecodeTables {
  std::array<std::uint32_t, 256> at[4];
};

constexpr DecodeTables makeDecodeTables() {
  DecodeTables t{};
  for (int pos = 0; pos < 4; ++pos)
    for (int c = 0; c < 256; ++c) t.at[pos][c] = kBad;
  for (std::uint32_t v = 0; v < 64; ++v) {
    auto c = static_cast<unsigned char>(kAlphabet[v]);
    t.at[0][c] = v << 18;
    t.at[1][c] = v << 12;
    t.at[2][c] = v << 6;
    t.at[3][c] = v;
  }
  return t;
}
constexpr DecodeTables kDecode = makeDecodeTables();

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  // Padding: at most two "=", only at the very end, and only completing a quantum.
  std::size_t length = text.size();
  std::size_t padding = 0;
  while (padding < 2 && length > 0 && text[length - 1] == '=') {
    --length;
    ++padding;
  }
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  std::size_t tail = length % 4;
  if (tail == 1) return std::nullopt;

  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t quanta = length / 4;
  std::vector<std::uint8_t> out(quanta * 3 + (tail ? tail - 1 : 0));
  std::uint8_t* o = out.data();
  std::uint32_t bad = 0;
  for (std::size_t q = 0; q < quanta; ++q, in += 4, o += 3) {
    std::uint32_t group = kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | kDecode.at[2][in[2]] |
                          kDecode.at[3][in[3]];
    bad |= group;
    o[0] = static_cast<std::uint8_t>(group >> 16);
    o[1] = static_cast<std::uint8_t>(group >> 8);
    o[2] = static_cast<std::uint8_t>(group);
  }
  if (tail) {
    std::uint32_t group = kDecode.at[0][in[0]] | kDecode.at[1][in[1]];
    if (tail == 3) group |= kDecode.at[2][in[2]];
    bad |= group;
    o[0] = static_cast<std::uint8_t>(group >> 16);
    if (tail == 3) o[1] = static_cast<std::uint8_t>(group >> 8);
  }
  if (bad & kBad) return std::nullopt;
  return out;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    o[0] = kAlphabet[group >> 18];
    o[1] = kAlphabet[(group >> 12) & 63];
    o[2] = kAlphabet[(group >> 6) & 63];
    o[3] = kAlphabet[group & 63];
  }
  if (std::size_t rest = bytes.size() - i) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    o[0] = kAlphabet[group >> 18];
    o[1] = kAlphabet[(group >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(group >> 6) & 63];
  }
  return out;
}

}  // namespace tapwright
