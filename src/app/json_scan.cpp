#include "app/json_scan.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// The kind of the value that starts with `c`.
JsonKind kindAt(char c) {
  switch (c) {
    case '"':
      return JsonKind::String;
    case '{':
      return JsonKind::Object;
    case '[':
      return JsonKind::Array;
    case 't':
    case 'f':
      return JsonKind::Boolean;
    case 'n':
      return JsonKind::Null;
    default:
      return JsonKind::Number;
  }
}

class Scanner {
 public:
  Scanner(const char* line, std::size_t length) : p_(line), end_(line + length) {}

  bool object(MemberSink& sink) {
    skipSpace();
    return members(sink) && end();
  }

  // Any one value; the members of an object or the elements of an array are
  // told to `sink`.
  bool text(MemberSink& sink, JsonSpan& top) {
    skipSpace();
    const char* start = p_;
    if (p_ == end_) return false;
    top.kind = kindAt(*p_);
    if (top.kind == JsonKind::Object) {
      if (!members(sink)) return false;
    } else if (top.kind == JsonKind::Array) {
      if (!elements(sink)) return false;
    } else {
      bool escaped = false;
      if (!value(escaped)) return false;
      top.escaped = escaped;
    }
    top.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return end();
  }

 private:
  bool end() {
    skipSpace();
    return p_ == end_;
  }

  // The top-level object, from its brace to its brace.
  bool members(MemberSink& sink) {
    if (!consume('{')) return false;
    skipSpace();
    if (consume('}')) return true;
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
      return consume('}');
    }
  }

  // The top-level array, from its bracket to its bracket.
  bool elements(MemberSink& sink) {
    if (!consume('[')) return false;
    skipSpace();
    if (consume(']')) return true;
    for (;;) {
      skipSpace();
      JsonSpan value{};
      if (!memberValue(value)) return false;
      sink.element(value);
      skipSpace();
      if (consume(',')) continue;
      return consume(']');
    }
  }

 private:
  // One value inside the top-level container, at depth 2 if it is a container.
  bool memberValue(JsonSpan& span) {
    const char* start = p_;
    if (p_ == end_) return false;
    span.kind = kindAt(*p_);
    bool escaped = false;
    if (!value(escaped)) return false;
    span.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    span.escaped = escaped;
    return true;
  }

  // Any value, nested containers included, without recursion: `open_` holds
  // one bit per open container (set for an object).
  bool value(bool& escaped) {
    int depth = 1;  // the top-level container (or none, for a lone scalar)
    for (;;) {
      skipSpace();
      if (p_ == end_) return false;
      switch (*p_) {
        case '{':
        case '[': {
          const bool isObject = *p_ == '{';
          if (depth == kMaxJsonDepth) return false;
          open_[depth++] = isObject;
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
        const bool inObject = open_[depth - 1];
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
    const char* integerEnd = p_;
    const char* fractionStart = nullptr;
    if (consume('.')) {
      if (p_ == end_ || !isDigit(*p_)) return false;
      fractionStart = p_;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const char* fractionEnd = p_;
    const char* exponentStart = nullptr;
    bool negativeExponent = false;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) negativeExponent = *p_++ == '-';
      if (p_ == end_ || !isDigit(*p_)) return false;
      exponentStart = p_;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    // Integers of any width are kept as written.
    if (!fractionStart && !exponentStart) return true;
    // Anything else must be within the range of a 64-bit float. The power of
    // ten of its first significant digit tells at once for all but a number
    // near the limit (1.8e308), which alone is converted: converting every
    // number would cost many times the check of a line full of them.
    std::int64_t power;
    if (*digits != '0') {
      power = integerEnd - digits - 1;
    } else {
      const char* first = fractionStart;
      while (first && first < fractionEnd && *first == '0') ++first;
      if (!first || first == fractionEnd) return true;  // zero
      power = -(first - fractionStart + 1);
    }
    std::int64_t exponent = 0;
    for (const char* e = exponentStart; e && e < p_; ++e)
      exponent = std::min<std::int64_t>(exponent * 10 + (*e - '0'), 1'000'000'000);
    power += negativeExponent ? -exponent : exponent;
    if (power < 308) return true;
    if (power > 308) return false;
    // Inside a container the byte after the number is in the text and stops
    // strtod; a number that is the whole text is copied to be ended.
    if (p_ == end_) return std::isfinite(std::strtod(std::string(start, p_).c_str(), nullptr));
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
  // Kept from value to value: clearing it for each of millions of small
  // values would cost more than checking them. A bit is only read at a depth
  // after it has been set for the container open there.
  std::bitset<kMaxJsonDepth> open_;
};

// Walks text that has been checked already: finds where values end, and
// trusts the text for everything else.
class Walker {
 public:
  explicit Walker(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void members(MemberSink& sink) {
    ++p_;  // the brace
    for (;;) {
      skipSpace();
      if (*p_ == '}') return;
      const char* keyStart = p_ + 1;
      bool keyEscaped = false;
      skipString(keyEscaped);
      std::string_view rawKey(keyStart, static_cast<std::size_t>(p_ - 1 - keyStart));
      skipSpace();
      ++p_;  // the colon
      skipSpace();
      JsonSpan span{};
      const char* start = p_;
      span.kind = kindAt(*p_);
      bool escaped = false;
      skipValue(escaped);
      span.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
      span.escaped = escaped;
      sink.member(rawKey, keyEscaped, span);
      skipSpace();
      if (*p_ == ',') ++p_;
    }
  }

 private:
  void skipValue(bool& escaped) {
    switch (*p_) {
      case '"':
        skipString(escaped);
        return;
      case '{':
      case '[':
        skipContainer(escaped);
        return;
      default:
        // A literal or a number: it ends where the enclosing container goes on.
        while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ' ' && *p_ != '\t' &&
               *p_ != '\n' && *p_ != '\r')
          ++p_;
    }
  }

  // Without recursion: brackets are counted, strings skipped whole.
  void skipContainer(bool& escaped) {
    std::size_t depth = 0;
    do {
      const char c = *p_;
      if (c == '"') {
        skipString(escaped);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++p_;
    } while (depth > 0);
  }

  void skipString(bool& escaped) {
    ++p_;  // the opening quote
    for (;;) {
      p_ = findStringStop(p_, end_);
      const char c = *p_++;
      if (c == '"') return;
      escaped = true;  // a backslash: the escaped character is no stop
      ++p_;
    }
  }

  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool scanJsonText(const char* text, std::size_t length, MemberSink& sink, JsonSpan& top) {
  if (!simdjson::validate_utf8(text, length)) return false;
  return Scanner(text, length).text(sink, top);
}

void forEachMember(std::string_view object, MemberSink& sink) { Walker(object).members(sink); }

bool scanRequestLine(const char* line, std::size_t length, MemberSink& sink) {
  if (!simdjson::validate_utf8(line, length)) return false;
  return Scanner(line, length).object(sink);
}

}  // namespace tapwright
