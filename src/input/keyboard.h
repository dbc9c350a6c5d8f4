// Keyboard input: text character by character, and the named keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace tapwright {

// One key down and up with these modifier flags (also when they are 0), 20 ms
// after each. Never fails; an event the platform does not create is skipped.
void pressKey(Context& context, std::uint16_t virtualKey, std::uint64_t flags = 0);

// Each user-perceived character as one key-down/key-up pair on key code 0
// carrying its text, 12 ms apart; a lone line feed as the Return key.
void typeText(Context& context, std::string_view text);

// One of the named keys; any other name fails after the input pre-step.
void key(Context& context, std::string_view name);

}  // namespace tapwright
