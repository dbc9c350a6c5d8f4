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

void requireKeyboardStillOurs(Context& context, std::int32_t mirroring, std::size_t sent, std::size_t total) {
  // A grab is looked for with the key itself (postKeyDownTo): a test grab
  // here as well would cost the receiving window two more focus events per
  // character, and a slow receiver falls behind on them.
  auto front = context.platform.frontmostApplication();
  if (!front || front->processIdentifier != mirroring) throw HelperError(lostKeyboardMessage(sent, total));
}

}  // namespace tapwright
