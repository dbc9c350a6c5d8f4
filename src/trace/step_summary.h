// What the trace keeps of one message and its reply: the command, the texts
// with what is private taken out, and whether the command succeeded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapwright {

struct StepSummary {
  std::string command;  // `cmd`; for MCP the tool of a tools/call, else the method
  std::string request;  // the message as text, what is private replaced
  std::optional<std::string> reply;
  std::optional<bool> ok;  // unknown without a reply one can read
  std::string error;       // the failure's message when not ok
};

// `request` and `reply` with long base64 already left out. Unless
// `recordText`, typed text becomes "<N characters, not recorded>" (every
// "text" member but the labels that tap_text and wait_for_text look for), a
// message that is not JSON is not kept, and the character a failure of
// typing names is taken out of its reply.
StepSummary summariseStep(std::string_view request, std::optional<std::string_view> reply, bool mcp,
                          bool recordText);

}  // namespace tapwright
