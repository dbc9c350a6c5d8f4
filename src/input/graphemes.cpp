#include "input/graphemes.h"

#include <utf8proc.h>

namespace tapwright {

std::vector<std::u32string> graphemeClusters(std::string_view utf8) {
  std::vector<std::u32string> clusters;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  auto remaining = static_cast<utf8proc_ssize_t>(utf8.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  while (remaining > 0) {
    utf8proc_int32_t codePoint = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes, remaining, &codePoint);
    if (length <= 0) {
      codePoint = 0xFFFD;
      length = 1;
    }
    bytes += length;
    remaining -= length;
    // The stateful break test must see every adjacent pair in order (emoji
    // sequences and regional-indicator pairs depend on what came before).
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codePoint, &state))
      clusters.emplace_back();
    clusters.back().push_back(static_cast<char32_t>(codePoint));
    previous = codePoint;
  }
  return clusters;
}

std::u16string toUtf16(std::u32string_view codePoints) {
  std::u16string units;
  units.reserve(codePoints.size());
  for (char32_t c : codePoints) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF) {
      units.push_back(u'\uFFFD');
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

std::string toUtf8(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) {
    utf8proc_uint8_t bytes[4];
    utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  return out;
}

std::vector<std::u16string> utf16Pieces(std::u32string_view codePoints, std::size_t maxUnits) {
  std::vector<std::u16string> pieces;
  for (char32_t c : codePoints) {
    std::u16string units = toUtf16(std::u32string_view(&c, 1));
    // A piece that would overflow starts anew; a limit below 2 still gets
    // whole surrogate pairs, one per piece.
    if (pieces.empty() || (pieces.back().size() + units.size() > maxUnits && !pieces.back().empty()))
      pieces.emplace_back();
    pieces.back() += units;
  }
  return pieces;
}

}  // namespace tapwright
