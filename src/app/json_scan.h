// Checks that a request line is exactly one JSON object, in one pass and
// without building anything, and reports where its top-level members lie.
//
// Lines can be many megabytes of any shape, so the check keeps no more than
// one bit per open container, recurses on nothing and looks at each byte a
// bounded number of times.
#pragma once

#include <cstddef>
#include <string_view>

namespace tapwright {

// Containers (objects and arrays, the request object itself included) may be
// nested this deep; one more level makes the line invalid.
constexpr int kMaxJsonDepth = 1024;

// Bytes that must be readable after the end of a scanned line: strings are
// searched 16 bytes at a time.
constexpr std::size_t kScanPadding = 16;

enum class JsonKind : unsigned char { Null, Boolean, Number, String, Array, Object };

// One value inside a checked line, as the line spells it.
struct JsonSpan {
  std::string_view text;  // the value's own bytes, from its first to its last
  JsonKind kind;
  bool escaped = false;  // a string holding at least one backslash escape
};

class MemberSink {
 public:
  virtual ~MemberSink() = default;
  // A top-level member, in line order: `rawKey` is the key between its quotes,
  // as spelled (escapes not decoded; `keyEscaped` tells whether it has any).
  virtual void member(std::string_view rawKey, bool keyEscaped, const JsonSpan& value) = 0;
  // An element of a top-level array, in order (scanJsonText only).
  virtual void element(const JsonSpan&) {}
};

// True when the `length` bytes at `line` are valid UTF-8 and hold one JSON
// object with nothing but JSON white space around it: no other value, no NUL,
// no trailing text, numbers within the range of a 64-bit float (integers
// excepted: they may be of any width), containers nested at most
// kMaxJsonDepth deep. Lone surrogate escapes are valid. `sink` hears each
// top-level member as it is checked, so it may hear members of a line that
// turns out invalid. `line` must be followed by kScanPadding readable bytes.
bool scanRequestLine(const char* line, std::size_t length, MemberSink& sink);

// The same check for text that may hold any one JSON value (a JSON-RPC
// message: an object, a batch array, or a scalar that is no message at all):
// `sink` hears the members of a top-level object or the elements of a
// top-level array, and `top` is the top-level value. The depth rule counts
// the top-level container as the first level. `text` must be followed by
// kScanPadding readable bytes.
bool scanJsonText(const char* text, std::size_t length, MemberSink& sink, JsonSpan& top);

// Tells `sink` the members of an object inside text that one of the scans
// above accepted, in order, without checking them again: one walk over the
// object's bytes. `object` is its JsonSpan text, followed in memory by
// kScanPadding readable bytes (as every value inside scanned text is).
void forEachMember(std::string_view object, MemberSink& sink);

}  // namespace tapwright
