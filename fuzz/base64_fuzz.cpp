// Strict base64: text is decoded exactly when a plain reading of the standard
// accepts it, to the same bytes, and any bytes encode to text that decodes
// back to them.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base64.h"

namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Padding optional, but whole when present; nothing outside the alphabet.
std::optional<std::vector<std::uint8_t>> reference(std::string_view text) {
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2 || (padding > 0 && text.size() % 4 != 0)) return std::nullopt;
  std::string_view body = text.substr(0, text.size() - padding);
  if (body.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : body) {
    int value = sextet(c);
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = tapwright::decodeBase64(text);
  auto expected = reference(text);
  if (decoded != expected) std::abort();

  std::vector<std::uint8_t> bytes(data, data + size);
  std::string encoded = tapwright::encodeBase64(bytes);
  if (encoded.size() != (size + 2) / 3 * 4) std::abort();
  if (tapwright::decodeBase64(encoded) != bytes) std::abort();
  return 0;
}
