#include "app/base64.h"

#include <immintrin.h>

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

// Vectorised decoding after Wojciech Muła and Daniel Lemire ("Faster Base64
// encoding and decoding using AVX2 instructions"): each character is checked
// against the alphabet by two nibble lookups that share a bit only for bytes
// outside it, turned into its six bits by one more lookup, and four sixes are
// packed into three bytes by two multiply-adds and a shuffle. A block with a
// character outside the alphabet makes the decoder stop and report it.
//
// Each returns how many whole quanta of `in` it decoded into `out` (four
// characters to three bytes), and sets `bad` when it met a character outside
// the alphabet; the caller decodes the rest with the tables.
// The three lookup tables, each 16 entries given twice (one for each lane of
// a 256-bit register).
alignas(32) constexpr std::int8_t kLutLow[32] = {
    0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
    0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A};
alignas(32) constexpr std::int8_t kLutHigh[32] = {
    0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};
alignas(32) constexpr std::int8_t kLutRoll[32] = {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0};
alignas(32) constexpr std::int8_t kPack[32] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                               2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

__attribute__((target("avx2"))) std::size_t decodeQuantaAvx2(const unsigned char* in, std::size_t quanta,
                                                             std::uint8_t* out, std::size_t outRoom,
                                                             bool& bad) {
  const __m256i lutLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLutLow));
  const __m256i lutHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLutHigh));
  const __m256i lutRoll = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLutRoll));
  const __m256i pack = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack));
  const __m256i mask2F = _mm256_set1_epi8(0x2F);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t done = 0;
  // 32 characters make 24 bytes, but the store writes 32.
  while (done + 8 <= quanta && done * 3 + 32 <= outRoom) {
    __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done * 4));
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask2F);
    const __m256i lowNibbles = _mm256_and_si256(text, mask2F);
    const __m256i high = _mm256_shuffle_epi8(lutHigh, highNibbles);
    const __m256i low = _mm256_shuffle_epi8(lutLow, lowNibbles);
    if (!_mm256_testz_si256(low, high)) {
      bad = true;
      break;
    }
    const __m256i slash = _mm256_cmpeq_epi8(text, mask2F);
    text = _mm256_add_epi8(text, _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(slash, highNibbles)));
    const __m256i pairs = _mm256_maddubs_epi16(text, _mm256_set1_epi32(0x01400140));
    __m256i bytes = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, pack), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done * 3), bytes);
    done += 8;
  }
  return done;
}

__attribute__((target("ssse3"))) std::size_t decodeQuantaSsse3(const unsigned char* in, std::size_t quanta,
                                                               std::uint8_t* out, std::size_t outRoom,
                                                               bool& bad) {
  const __m128i lutLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kLutLow));
  const __m128i lutHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kLutHigh));
  const __m128i lutRoll = _mm_load_si128(reinterpret_cast<const __m128i*>(kLutRoll));
  const __m128i pack = _mm_load_si128(reinterpret_cast<const __m128i*>(kPack));
  const __m128i mask2F = _mm_set1_epi8(0x2F);
  std::size_t done = 0;
  while (done + 4 <= quanta && done * 3 + 16 <= outRoom) {
    __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done * 4));
    const __m128i highNibbles = _mm_and_si128(_mm_srli_epi32(text, 4), mask2F);
    const __m128i lowNibbles = _mm_and_si128(text, mask2F);
    const __m128i high = _mm_shuffle_epi8(lutHigh, highNibbles);
    const __m128i low = _mm_shuffle_epi8(lutLow, lowNibbles);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128())) != 0xFFFF) {
      bad = true;
      break;
    }
    const __m128i slash = _mm_cmpeq_epi8(text, mask2F);
    text = _mm_add_epi8(text, _mm_shuffle_epi8(lutRoll, _mm_add_epi8(slash, highNibbles)));
    const __m128i pairs = _mm_maddubs_epi16(text, _mm_set1_epi32(0x01400140));
    const __m128i bytes = _mm_shuffle_epi8(_mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000)), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done * 3), bytes);
    done += 4;
  }
  return done;
}

using QuantaDecoder = std::size_t (*)(const unsigned char*, std::size_t, std::uint8_t*, std::size_t, bool&);

std::size_t decodeQuantaScalar(const unsigned char*, std::size_t, std::uint8_t*, std::size_t, bool&) {
  return 0;
}

// Chosen once, by what the processor running us offers.
QuantaDecoder bestDecoder() {
  static const QuantaDecoder chosen = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &decodeQuantaAvx2;
    if (__builtin_cpu_supports("ssse3")) return &decodeQuantaSsse3;
    return &decodeQuantaScalar;
  }();
  return chosen;
}

}  // namespace

namespace {

// The characters before the padding, or nullopt when the padding (at most two
// "=", only at the very end, only completing a quantum) or the length is wrong.
std::optional<std::size_t> unpaddedLength(std::string_view text) {
  std::size_t length = text.size();
  std::size_t padding = 0;
  while (padding < 2 && length > 0 && text[length - 1] == '=') {
    --length;
    ++padding;
  }
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  if (length % 4 == 1) return std::nullopt;
  return length;
}

}  // namespace

std::optional<std::size_t> decodedLength(std::string_view text) {
  auto length = unpaddedLength(text);
  if (!length) return std::nullopt;
  const std::size_t tail = *length % 4;
  return *length / 4 * 3 + (tail ? tail - 1 : 0);
}

bool decodeBase64Into(std::string_view text, std::uint8_t* out, Base64Path path) {
  auto length = unpaddedLength(text);
  if (!length) return false;
  const std::size_t tail = *length % 4;
  const std::size_t quanta = *length / 4;
  const std::size_t outSize = quanta * 3 + (tail ? tail - 1 : 0);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::uint8_t* o = out;
  bool badBlock = false;
  QuantaDecoder decoder = path == Base64Path::Scalar                                     ? &decodeQuantaScalar
                          : path == Base64Path::Ssse3 && __builtin_cpu_supports("ssse3") ? &decodeQuantaSsse3
                                                                                         : bestDecoder();
  const std::size_t fast = decoder(in, quanta, o, outSize, badBlock);
  if (badBlock) return false;
  in += fast * 4;
  o += fast * 3;
  std::uint32_t bad = 0;
  for (std::size_t q = fast; q < quanta; ++q, in += 4, o += 3) {
    std::uint32_t group =
        kDecode.at[0][in[0]] | kDecode.at[1][in[1]] | kDecode.at[2][in[2]] | kDecode.at[3][in[3]];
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
  return (bad & kBad) == 0;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, Base64Path path) {
  auto length = decodedLength(text);
  if (!length) return std::nullopt;
  std::vector<std::uint8_t> out(*length);
  if (!decodeBase64Into(text, out.data(), path)) return std::nullopt;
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
