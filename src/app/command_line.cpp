#include "app/command_line.h"

#include <array>

#ifndef TAPWRIGHT_VERSION
#error "TAPWRIGHT_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace tapwright {
namespace {

struct Option {
  std::string_view name;
  CommandLineAction action;
  std::string_view summary;
};

// Every option the helper knows; a new one is a row here, an action in
// command_line.h and its case in main.
constexpr std::array kOptions{
    Option{"--mcp", CommandLineAction::ServeMcp, "serve the same commands as MCP tools (JSON-RPC on stdio)"},
    Option{"--help", CommandLineAction::PrintUsage, "print this text and exit"},
    Option{"--version", CommandLineAction::PrintVersion, "print the version and exit"},
};

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return {};
  // Each option is a whole run of its own, so only one may be given.
  if (arguments.size() > 1) {
    return {CommandLineAction::Misuse, "tapwright-mirroring: takes at most one option."};
  }
  for (const Option& option : kOptions) {
    if (arguments.front() == option.name) return {option.action, {}};
  }
  return {CommandLineAction::Misuse,
          "tapwright-mirroring: unknown argument \"" + std::string(arguments.front()) + "\"."};
}

std::string versionText() { return "tapwright-mirroring " TAPWRIGHT_VERSION "\n"; }

std::string usageText() {
  std::string text =
      "Usage: tapwright-mirroring [option]\n"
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
    name.resize(12, ' ');
    text += "  " + name + std::string(option.summary) + "\n";
  }
  text +=
      "\n"
      "The protocol, every command and every message: README.md, installed in\n"
      "share/doc/tapwright-mirroring/ beside the bin/ folder of the helper.\n";
  return text;
}

}  // namespace tapwright
