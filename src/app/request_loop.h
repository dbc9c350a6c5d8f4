// Reads requests line by line, handles each and writes its one reply, in order.
#pragma once

#include "common/context.h"

namespace tapwright {

enum class LoopEnd { EndOfInput, ReadError };

// Serves until standard input ends or fails; returns which. Never throws.
LoopEnd serveRequests(Context& context, int inputFd, int outputFd);

}  // namespace tapwright
