// Writes replies: one compact JSON line each, whole, with one write.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/json_value.h"
#include "common/session_trace.h"

namespace tapwright {

// Writes all of `bytes` to `fd`: one write normally carries them, a pipe may
// take a large line in parts, and the rest follows before anything else is
// written. A reader that has gone away loses these bytes and nothing more.
void writeWhole(int fd, std::string_view bytes);

// Serialises the reply and writes it, ended by one line feed, to `fd`. A reply
// that cannot be written (the reader has gone) is dropped. Throws
// std::bad_alloc when there is no memory to build the line, having written
// nothing and kept nothing of it.
// A session recorder, when given, sees the line before it is written.
void respond(int fd, const JsonObject& reply, SessionTrace* trace = nullptr);

// Writes a reply that needs no memory: `prefix`, then the JSON value `echoed`
// in compact form straight from the request's checked text (null when there is
// none), then the pieces of `rest` and a line feed, in pieces from a buffer on
// the stack. For a reply that could not be built for want of memory.
void respondInPieces(int fd, std::string_view prefix, std::optional<std::string_view> echoed,
                     std::initializer_list<std::string_view> rest);

// A JSON string of `text` in a fixed buffer, for respondInPieces: quotes and
// backslashes escaped, control and non-ASCII bytes as "?", cut at 200 bytes.
struct FixedJsonString {
  explicit FixedJsonString(std::string_view text);
  std::string_view view() const { return {bytes, size}; }
  char bytes[2 * 200 + 2];
  std::size_t size = 0;
};

// The three reply forms.
JsonObject successReply(JsonObject result, JsonValue id);
JsonObject failureReply(JsonValue id, std::string error);
JsonObject invalidRequestReply();

}  // namespace tapwright
