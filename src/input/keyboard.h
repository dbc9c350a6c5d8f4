// Keyboard input: text character by character, and the named keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/context.h"

namespace tapwright {

// Each user-perceived character as one key-down/key-up pair on key code 0
// carrying its text, 12 ms apart; a lone line feed as the Return key.
void typeText(Context& context, std::string_view text);

// One of the named keys; any other name fails after the input pre-step.
void key(Context& context, std::string_view name);

}  // namespace tapwright
