// Writes replies: one compact JSON line each, whole, with one write.
#pragma once

#include "common/json_value.h"

namespace tapwright {

// Serialises the reply and writes it, ended by one line feed, to `fd`. Never
// fails: a reply that cannot be written (the reader has gone) is dropped.
void respond(int fd, const JsonObject& reply);

// The three reply forms.
JsonObject successReply(JsonObject result, JsonValue id);
JsonObject failureReply(JsonValue id, std::string error);
JsonObject invalidRequestReply();

}  // namespace tapwright
