// Keyboard input: text character by character, and the named keys.
#pragma once

#include <string_view>

#include "app/context.h"

namespace tapwright {

void typeText(Context& context, std::string_view text);
void key(Context& context, std::string_view name);

}  // namespace tapwright
