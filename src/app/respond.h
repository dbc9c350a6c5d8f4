// Writes replies: one compact JSON line each, whole, with one write.
#pragma once

#include <string_view>

#include "common/json_value.h"

namespace tapwright {

// Writes all of `bytes` to `fd`: one write normally carries them, a pipe may
// take a large line in parts, and the rest follows before anything else is
// written. A reader that has gone away loses these bytes and nothing more.
void writeWhole(int fd, std::string_view bytes);

// Serialises the reply and writes it, ended by one line feed, to `fd`. Never
// fails: a reply that cannot be written (the reader has gone) is dropped.
void respond(int fd, const JsonObject& reply);

// The three reply forms.
JsonObject successReply(JsonObject result, JsonValue id);
JsonObject failureReply(JsonValue id, std::string error);
JsonObject invalidRequestReply();

}  // namespace tapwright
