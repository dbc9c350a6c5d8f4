// The MCP front end: serves the Model Context Protocol over standard input and
// output, one JSON-RPC message per line, beside the line protocol's request
// loop and over the same `handle` and core.
#pragma once

#include "app/request_loop.h"
#include "common/context.h"

namespace tapwright::mcp {

// Serves until the input ends or fails; returns which. Writes nothing but
// answer lines. Never throws.
LoopEnd serveMcp(Context& context, int inputFd, int outputFd);

}  // namespace tapwright::mcp
