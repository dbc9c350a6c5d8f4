// Reads requests line by line, handles each and writes its one reply, in order.
#pragma once

#include <optional>
#include <string_view>

#include "app/line_reader.h"
#include "common/context.h"

namespace tapwright {

enum class LoopEnd { EndOfInput, ReadError };

// The next line for a serving loop, or how the loop ends: at the end of the
// input, or on a read error. `line` is nullopt for a line that could not be
// held for want of memory: it is dropped, and it still gets its reply.
std::optional<LoopEnd> nextLine(LineReader& reader, std::optional<std::string_view>& line);

// Serves until standard input ends or fails; returns which. Never throws.
LoopEnd serveRequests(Context& context, int inputFd, int outputFd);

}  // namespace tapwright
