#include "common/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tapwright {
namespace {

unsigned hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

unsigned hex4(const char* p) {
  return hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]);
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <class Out>
void appendUtf8(Out& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of the escape at `p` (just after its backslash), advancing
// `p` past it; a surrogate pair is read as one code point, a lone surrogate as
// U+FFFD.
std::uint32_t readEscape(const char*& p) {
  char c = *p++;
  switch (c) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'u':
      break;
    default:
      return static_cast<unsigned char>(c);  // " \ /
  }
  unsigned unit = hex4(p);
  p += 4;
  if (isHighSurrogate(unit) && p[0] == '\\' && p[1] == 'u') {
    unsigned low = hex4(p + 2);
    if (isLowSurrogate(low)) {
      p += 6;
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) return 0xFFFD;
  return unit;
}

// A code point as the reply writer spells it inside a string.
template <class Out>
void appendEscaped(Out& out, std::uint32_t cp) {
  switch (cp) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '/':
      out += "\\/";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (cp < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', '0', '0', kHex[cp >> 4], kHex[cp & 15]};
    out.append(escape, 6);
    return;
  }
  appendUtf8(out, cp);
}

// Appends the string that starts at `p` (its opening quote) in the writer's
// spelling and returns the position after its closing quote.
// The first byte in [p, end) equal to one of `a`, `b`, `c`, `d`, `e` (pass
// one twice for fewer), or `end`; 16 bytes at a time where 16 are left, so
// that a long id or string costs little more than copying it.
const char* findFirst(const char* p, const char* end, char a, char b, char c, char d, char e) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d),
                ve = _mm_set1_epi8(e);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, vc), _mm_cmpeq_epi8(bytes, vd))),
        _mm_cmpeq_epi8(bytes, ve));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != a && *p != b && *p != c && *p != d && *p != e) ++p;
  return p;
}

template <class Out>
const char* appendCompactString(Out& out, const char* p, const char* end) {
  out += '"';
  ++p;
  for (;;) {
    const char* run = p;
    p = findFirst(p, end, '"', '\\', '/', '/', '/');
    out.append(run, static_cast<std::size_t>(p - run));
    char c = *p++;
    if (c == '"') break;
    if (c == '/') {
      out += "\\/";
      continue;
    }
    appendEscaped(out, readEscape(p));
  }
  out += '"';
  return p;
}

// Collects output in a buffer of its own and hands it on whenever it is full.
class PieceWriter {
 public:
  PieceWriter(void (*write)(void*, std::string_view), void* context) : write_(write), context_(context) {}

  void operator+=(char c) { append(&c, 1); }
  void operator+=(const char* text) { append(text, std::char_traits<char>::length(text)); }
  void append(const char* bytes, std::size_t size) {
    while (size > 0) {
      if (used_ == sizeof buffer_) flush();
      const std::size_t n = std::min(size, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, bytes, n);
      used_ += n;
      bytes += n;
      size -= n;
    }
  }
  void flush() {
    if (used_ > 0) write_(context_, std::string_view(buffer_, used_));
    used_ = 0;
  }

 private:
  void (*write_)(void*, std::string_view);
  void* context_;
  char buffer_[16384];
  std::size_t used_ = 0;
};

template <class Out>
void compactJson(Out& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    const char* run = p;
    p = findFirst(p, end, '"', ' ', '\t', '\n', '\r');
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    if (*p == '"') {
      p = appendCompactString(out, p, end);
    } else {
      ++p;  // white space between tokens
    }
  }
}

}  // namespace

void appendDecodedString(std::string& out, std::string_view raw) {
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (p < end) {
    const char* run = p;
    while (p < end && *p != '\\') ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    ++p;
    appendUtf8(out, readEscape(p));
  }
}

void appendCompactJson(std::string& out, std::string_view value) { compactJson(out, value); }

void writeCompactJson(std::string_view value, void (*write)(void* context, std::string_view piece),
                      void* context) {
  PieceWriter out(write, context);
  compactJson(out, value);
  out.flush();
}

std::optional<double> numberValue(std::string_view number) {
  double value = std::strtod(number.data(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace tapwright
