#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include <simdjson.h>

#include "common/json_text.h"
#include "common/json_value.h"

namespace tapwright {
namespace {

// Bytes that cannot be copied through as they are: quote, backslash, slash,
// control characters and every byte of a multi-byte sequence (validated apart).
constexpr std::array<bool, 256> makeSpecialTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = table['\\'] = table['/'] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true;
  return table;
}
constexpr auto kSpecial = makeSpecialTable();

void writeEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(buf, 6);
    }
  }
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  unsigned char c1 = byte(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
  if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
  if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
  return n;
}

void writeString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + s.size() / 32 + 2);
  out += '"';
  const bool validUtf8 = simdjson::validate_utf8(s.data(), s.size());
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!kSpecial[c]) {
      ++i;
      continue;
    }
    out.append(s.data() + runStart, i - runStart);
    if (c < 0x80) {
      writeEscapedAscii(out, c);
      ++i;
    } else if (validUtf8) {
      std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      out.append(s.data() + i, n);
      i += n;
    } else if (std::size_t n = validSequenceLength(s, i)) {
      out.append(s.data() + i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no valid sequence
      ++i;
    }
    runStart = i;
  }
  out.append(s.data() + runStart, s.size() - runStart);
  out += '"';
}

template <typename T>
void writeNumber(std::string& out, T number) {
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(number)) {  // JSON has no spelling for these
      out += "null";
      return;
    }
  }
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, number);
  out.append(buf, result.ptr);
}

}  // namespace

void setMember(JsonObject& object, std::string key, JsonValue value) {
  for (auto& member : object) {
    if (member.first == key) {
      member.second = std::move(value);
      return;
    }
  }
  object.emplace_back(std::move(key), std::move(value));
}

void writeJson(std::string& out, const JsonObject& object) {
  out += '{';
  for (std::size_t i = 0; i < object.size(); ++i) {
    if (i) out += ',';
    writeString(out, object[i].first);
    out += ':';
    writeJson(out, object[i].second);
  }
  out += '}';
}

void writeJson(std::string& out, const JsonValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          writeString(out, v);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            writeJson(out, v[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, JsonObject>) {
          writeJson(out, v);
        } else if constexpr (std::is_same_v<T, RawJson>) {
          // An echoed id can be as large as its request: room for it and the
          // rest of a reply at once spares copying it again as the line grows.
          if (out.capacity() - out.size() < v.text.size() + 4096)
            out.reserve(std::max(out.capacity() * 2, out.size() + v.text.size() + 4096));
          out += v.text;
        } else if constexpr (std::is_same_v<T, EchoedJson>) {
          if (out.capacity() - out.size() < v.text.size() + 4096)
            out.reserve(std::max(out.capacity() * 2, out.size() + v.text.size() + 4096));
          appendCompactJson(out, v.text);
        } else {
          writeNumber(out, v);
        }
      },
      value.value);
}

}  // namespace tapwright
