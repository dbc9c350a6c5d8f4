// Reading values out of request text that has been checked already (a line or
// message the one-pass checker accepted): the text is known to be valid JSON,
// so these neither check it again nor fail on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapwright {

// Appends the text of a JSON string, given as its bytes between the quotes,
// with every escape resolved. A lone surrogate escape becomes U+FFFD, the
// nearest that UTF-8 text can hold.
void appendDecodedString(std::string& out, std::string_view raw);

// Appends the compact JSON text of a value: white space dropped, strings
// spelled as the reply writer spells them (each "/" as "\/", a lone surrogate
// as U+FFFD), numbers digit for digit as written.
void appendCompactJson(std::string& out, std::string_view value);

// The same, given out through `write` (which gets `context` back) in pieces of
// at most 16 KiB from a buffer on the stack: for a reply that must be written
// when there is no memory to build it.
void writeCompactJson(std::string_view value, void (*write)(void* context, std::string_view piece),
                      void* context);

// A JSON number as the nearest 64-bit float; nullopt for an integer too wide
// for one. The number must be followed in memory by a byte that ends it (as
// every number inside a checked line is).
std::optional<double> numberValue(std::string_view number);

}  // namespace tapwright
