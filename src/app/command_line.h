// The helper's command line: no arguments serves requests on the standard
// streams, --mcp serves MCP instead, either may record its session (--trace);
// --help and --version print something and end the process.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "trace/trace_options.h"

namespace tapwright {

enum class CommandLineAction {
  ServeRequests,  // no arguments: the line protocol on stdin and stdout
  ServeMcp,       // --mcp: the Model Context Protocol on stdin and stdout
  PrintUsage,     // --help
  PrintVersion,   // --version
  Misuse,         // anything else: the usage on stderr, exit status 2
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::ServeRequests;
  std::string misuse;  // for Misuse: what was wrong, one line without a line feed
  // --trace DIR (with --trace-text, --trace-max-mb N): record the session.
  std::optional<TraceOptions> trace;
};

// `arguments` without the program name.
CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// "tapwright-mirroring <version>" and a line feed.
std::string versionText();

// What --help prints: the options, the line protocol in brief and where the
// README is. Ends with a line feed.
std::string usageText();

}  // namespace tapwright
