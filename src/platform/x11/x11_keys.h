// The pure translations the X11 input backend needs: Mac virtual key codes to
// X keysyms, characters to keysyms, and screen points to X coordinates.
#pragma once

#include <X11/X.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapwright::x11 {

// The keysym of the key at a Mac virtual key code, for the codes the helper
// sends; nullopt for any other code.
std::optional<KeySym> keysymForVirtualKey(std::uint16_t virtualKey);

// The keysym that types exactly this code point: the Latin-1 keysym where one
// exists, the keysym X gives the control characters a terminal knows (Tab,
// Return...), else the Unicode keysym 0x01000000 + code point.
KeySym keysymForCodePoint(char32_t codePoint);

// The code points of UTF-16 text; a surrogate without its partner becomes
// U+FFFD.
std::u32string codePointsOf(std::u16string_view units);

// A coordinate in global points as an X coordinate: the pixel that contains it
// (floor), kept within the protocol's signed 16 bits; NaN gives 0.
int screenCoordinate(double value);

}  // namespace tapwright::x11
