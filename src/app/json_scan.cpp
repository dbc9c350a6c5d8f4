#include "app/json_scan.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tapwright {
namespace {

// The first byte in [p, end) that a string cannot hold as it is: a quote, a
// backslash or a control character; `end` when there is none. May read up to
// 15 bytes past `end`.
const char* findStringStop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; p < end; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    if (int mask = _mm_movemask_epi8(stop))
      return std::min(p + __builtin_ctz(static_cast<unsigned>(mask)), end);
  }
  return end;
#else
  constexpr auto kStringStop = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
  }();
  while (p < end && !kStringStop[static_cast<unsigned char>(*p)]) ++p;
  return p;
#endif
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Scanner {
 public:
  Scanner(const char* line, std::size_t length) : p_(line), end_(line + length) {}

  bool object(MemberSink& sink) {
    skipSpace();
    if (!consume('{')) return false;
    skipSpace();
    if (!consume('}')) {
      for (;;) {
        skipSpace();
        const char* keyStart = p_ + 1;
        bool keyEscaped = false;
        if (!string(keyEscaped)) return false;
        std::string_view rawKey(keyStart, static_cast<std::size_t>(p_ - 1 - keyStart));
        skipSpace();
        if (!consume(':')) return false;
        skipSpace();
        JsonSpan value{};
        if (!memberValue(value)) return false;
        sink.member(rawKey, keyEscaped, value);
        skipSpace();
        if (consume(',')) continue;
        if (consume('}')) break;
        return false;
      }
    }
    skipSpace();
    return p_ == end_;
  }

 private:
  // One value of the request object, at depth 2 if it is a container.
  bool memberValue(JsonSpan& span) {
    const char* start = p_;
    if (p_ == end_) return false;
    switch (*p_) {
      case '"':
        span.kind = JsonKind::String;
        break;
      case '{':
        span.kind = JsonKind::Object;
        break;
      case '[':
        span.kind = JsonKind::Array;
        break;
      case 't':
      case 'f':
        span.kind = JsonKind::Boolean;
        break;
      case 'n':
        span.kind = JsonKind::Null;
        break;
      default:
        span.kind = JsonKind::Number;
        break;
    }
    bool escaped = false;
    if (!value(escaped)) return false;
    span.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    span.escaped = escaped;
    return true;
  }

  // Any value, nested containers included, without recursion: `open` holds one
  // bit per open container (set for an object).
  bool value(bool& escaped) {
    std::bitset<kMaxJsonDepth> open;
    int depth = 1;  // the request object
    for (;;) {
      skipSpace();
      if (p_ == end_) return false;
      switch (*p_) {
        case '{':
        case '[': {
          const bool isObject = *p_ == '{';
          if (depth == kMaxJsonDepth) return false;
          open[depth++] = isObject;
          ++p_;
          skipSpace();
          if (consume(isObject ? '}' : ']')) {
            --depth;
            break;
          }
          if (isObject && !key()) return false;
          continue;  // the first element or member value
        }
        case '"':
          if (!string(escaped)) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (!number()) return false;
      }
      // After a value: close what ends here, or go on to the next element.
      for (;;) {
        if (depth == 1) return true;
        skipSpace();
        if (p_ == end_) return false;
        const bool inObject = open[depth - 1];
        if (*p_ == ',') {
          ++p_;
          if (inObject) {
            skipSpace();
            if (!key()) return false;
          }
          break;
        }
        if (*p_ != (inObject ? '}' : ']')) return false;
        ++p_;
        --depth;
      }
    }
  }

  // A key inside a nested object and the colon after it.
  bool key() {
    bool escaped = false;
    if (!string(escaped)) return false;
    skipSpace();
    return consume(':');
  }

  bool string(bool& escaped) {
    if (!consume('"')) return false;
    for (;;) {
      p_ = findStringStop(p_, end_);
      if (p_ == end_) return false;
      char c = *p_++;
      if (c == '"') return true;
      if (c != '\\') return false;  // a control character
      escaped = true;
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u':
          // Any four hex digits: a lone surrogate is valid JSON text.
          if (end_ - p_ < 4 || !isHexDigit(p_[0]) || !isHexDigit(p_[1]) || !isHexDigit(p_[2]) ||
              !isHexDigit(p_[3])) {
            return false;
          }
          p_ += 4;
          break;
        default:
          return false;
      }
    }
  }

  bool number() {
    const char* start = p_;
    consume('-');
    if (p_ == end_ || !isDigit(*p_)) return false;
    const char* digits = p_;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(p_ - digits);
    bool fraction = false;
    bool exponent = false;
    if (consume('.')) {
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
      fraction = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
      exponent = true;
    }
    // A number never ends the line: the object's brace follows. So the byte
    // after it is in the line, and it stops strtod.
    if (p_ == end_) return false;
    // Integers of any width are kept as written. A fraction without exponent
    // and with at most 308 integer digits is below 1e308: no need to convert.
    if (!exponent && (!fraction || integerDigits <= 308)) return true;
    return std::isfinite(std::strtod(start, nullptr));
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  bool consume(char c) {
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool scanRequestLine(const char* line, std::size_t length, MemberSink& sink) {
  if (!simdjson::validate_utf8(line, length)) return false;
  return Scanner(line, length).object(sink);
}

}  // namespace tapwright
