// Keys reach iPhone Mirroring or nothing: the checks made before the first
// key of a command and again before every later character of a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/context.h"

namespace tapwright {

inline constexpr const char* kKeyboardHeldMessage =
    "Another app holds the keyboard (a password prompt or a menu, say), so no keys were sent.";

// "iPhone Mirroring lost the keyboard after N of M characters; the rest were not sent."
std::string lostKeyboardMessage(std::size_t sent, std::size_t total);
// "The character \"C\" could not be typed: no key is free for it. N of M characters were sent."
std::string untypeableMessage(const std::string& character, std::size_t sent, std::size_t total);

// Before the first key, after the app came to the front: fails with the
// held-keyboard message when another program holds the keyboard.
void requireKeyboardFree(Context& context);

// Before a later character: one look at the front-most app (no waiting, no
// activation). Fails with the lost-keyboard message, counting `sent` of
// `total` characters, when another app is in front. Another program's grab of
// the keyboard is seen at the key-down itself (Platform::postKeyDownTo).
void requireKeyboardStillOurs(Context& context, std::int32_t mirroring, std::size_t sent, std::size_t total);

}  // namespace tapwright
