#include "app/command_line.h"

#include <array>

#ifndef TAPWRIGHT_VERSION
#error "TAPWRIGHT_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace tapwright {
namespace {

struct Option {
  std::string_view name;
  std::string_view value;  // the name of its value, if it takes one
  std::string_view summary;
};

// Every option the helper knows, as --help lists them; a new one is a row here
// and its reading in parseCommandLine.
constexpr std::array kOptions{
    Option{"--mcp", "", "serve the same commands as MCP tools (JSON-RPC on stdio)"},
    Option{"--trace", "DIR", "record the session in DIR (see Tracing below)"},
    Option{"--trace-text", "", "with --trace: record the text given to type"},
    Option{"--trace-max-mb", "N", "with --trace: no more images past N MiB (1024)"},
    Option{"--help", "", "print this text and exit"},
    Option{"--version", "", "print the version and exit"},
};

constexpr std::string_view kProgram = "tapwright-mirroring: ";

CommandLine misuse(std::string text) { return {CommandLineAction::Misuse, std::string(kProgram) + text, {}}; }

std::optional<std::uint64_t> megabytes(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > kTraceLargestMaxMegabytes) return std::nullopt;
  return value;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return {};
  // --help and --version are a whole run of their own.
  for (std::string_view argument : arguments) {
    if (argument != "--help" && argument != "--version") continue;
    if (arguments.size() > 1) return misuse(std::string(argument) + " takes no other option.");
    return {argument == "--help" ? CommandLineAction::PrintUsage : CommandLineAction::PrintVersion, {}, {}};
  }
  CommandLine line;
  bool mcp = false, text = false;
  std::optional<std::string> directory;
  std::optional<std::uint64_t> limit;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    auto once = [&](bool given) {
      return given ? std::optional(misuse(std::string(argument) + " is given twice.")) : std::nullopt;
    };
    if (argument == "--mcp") {
      if (auto twice = once(mcp)) return *twice;
      mcp = true;
    } else if (argument == "--trace-text") {
      if (auto twice = once(text)) return *twice;
      text = true;
    } else if (argument == "--trace" || argument == "--trace-max-mb") {
      bool isTrace = argument == "--trace";
      if (auto twice = once(isTrace ? directory.has_value() : limit.has_value())) return *twice;
      // An option where the value should be is a value forgotten (a
      // directory named so is still given as ./--name).
      if (i + 1 == arguments.size() || (isTrace && arguments[i + 1].starts_with("--")))
        return misuse(std::string(argument) +
                      (isTrace ? " needs a directory: --trace DIR." : " needs a number: --trace-max-mb N."));
      std::string_view value = arguments[++i];
      if (isTrace) {
        if (value.empty()) return misuse("--trace needs a directory, not \"\".");
        directory = std::string(value);
      } else {
        limit = megabytes(value);
        if (!limit)
          return misuse("--trace-max-mb takes a whole number of MiB from 0 to " +
                        std::to_string(kTraceLargestMaxMegabytes) + ", not \"" + std::string(value) + "\".");
      }
    } else {
      return misuse("unknown argument \"" + std::string(argument) + "\".");
    }
  }
  if (!directory && (text || limit))
    return misuse(std::string(text ? "--trace-text" : "--trace-max-mb") + " needs --trace DIR.");
  line.action = mcp ? CommandLineAction::ServeMcp : CommandLineAction::ServeRequests;
  if (directory) line.trace = TraceOptions{*directory, text, limit.value_or(kTraceDefaultMaxMegabytes)};
  return line;
}

std::string versionText() { return "tapwright-mirroring " TAPWRIGHT_VERSION "\n"; }

std::string usageText() {
  std::string text =
      "Usage: tapwright-mirroring [--mcp] [--trace DIR [--trace-text]\n"
      "                           [--trace-max-mb N]]\n"
      "       tapwright-mirroring --help | --version\n"
      "\n"
      "Without an option the helper reads one JSON request per line on standard\n"
      "input and writes exactly one JSON reply per line on standard output, in\n"
      "order, until standard input ends (exit status 0).\n"
      "\n"
      "  request  {\"cmd\": <command>, \"id\": <any JSON value>, <members>}\n"
      "  success  {<result members>, \"id\": <id>, \"ok\": true}\n"
      "  failure  {\"id\": <id>, \"ok\": false, \"error\": <sentence>}\n"
      "  invalid  {\"ok\": false, \"error\": \"Invalid JSON request.\"}\n"
      "\n"
      "Commands (members in brackets):\n"
      "  status, request_permissions, launch, screenshot, ocr [png],\n"
      "  tap [x, y], long_press [x, y, ms], swipe [x1, y1, x2, y2, ms],\n"
      "  type [text], key [key: home, app_switch, spotlight, enter, delete]\n"
      "\n"
      "Options:\n";
  for (const Option& option : kOptions) {
    std::string name(option.name);
    if (!option.value.empty()) name += " " + std::string(option.value);
    name.resize(19, ' ');
    text += "  " + name + std::string(option.summary) + "\n";
  }
  text +=
      "\n"
      "Tracing: --trace DIR records every request and reply with its times, the\n"
      "screenshots and OCR images (PNG files) and the pointer events posted, in\n"
      "DIR (made with mode 0700, files 0600); open DIR/index.html in a browser.\n"
      "The text given to type is recorded only as its number of characters,\n"
      "unless --trace-text is given.\n"
      "\n"
      "The protocol, every command and every message: README.md, installed in\n"
      "share/doc/tapwright-mirroring/ beside the bin/ folder of the helper.\n";
  return text;
}

}  // namespace tapwright
