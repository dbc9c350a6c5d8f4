#include "input/keyboard_checks.h"

#include "common/helper_error.h"

namespace tapwright {

std::string lostKeyboardMessage(std::size_t sent, std::size_t total) {
  return "iPhone Mirroring lost the keyboard after " + std::to_string(sent) + " of " + std::to_string(total) +
         " characters; the rest were not sent.";
}

std::string untypeableMessage(const std::string& character, std::size_t sent, std::size_t total) {
  return "The character \"" + character + "\" could not be typed: no key is free for it. " +
         std::to_string(sent) + " of " + std::to_string(total) + " characters were sent.";
}

void requireKeyboardFree(Context& context) {
  if (context.platform.keyboardHeldElsewhere()) throw HelperError(kKeyboardHeldMessage);
}

std::optional<std::int32_t> mirroringProcess(Context& context) {
  auto apps = context.platform.runningApplications(context.state.mirroringBundleId);
  if (apps.empty()) return std::nullopt;
  return apps.front().processIdentifier;
}

void requireKeyboardStillOurs(Context& context, std::optional<std::int32_t> mirroring, std::size_t sent,
                              std::size_t total) {
  // The grab first: the focus, asked last, is the nearer to the keys.
  bool held = context.platform.keyboardHeldElsewhere();
  auto front = held ? std::nullopt : context.platform.frontmostApplication();
  bool ours = mirroring && front && front->processIdentifier == *mirroring;
  if (held || !ours) throw HelperError(lostKeyboardMessage(sent, total));
}

}  // namespace tapwright
