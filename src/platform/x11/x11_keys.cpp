#include "platform/x11/x11_keys.h"

#include <X11/keysym.h>

#include <cmath>

namespace tapwright::x11 {

std::optional<KeySym> keysymForVirtualKey(std::uint16_t virtualKey) {
  // Mac virtual key codes name physical positions on an ANSI keyboard.
  switch (virtualKey) {
    case 0:
      return XK_a;
    case 18:
      return XK_1;
    case 19:
      return XK_2;
    case 20:
      return XK_3;
    case 36:
      return XK_Return;
    case 51:
      return XK_BackSpace;  // the Mac calls the key that erases backwards Delete
    default:
      return std::nullopt;
  }
}

KeySym keysymForCodePoint(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  // Control characters have no Latin-1 keysym; these keysyms are the ones
  // whose text X itself gives as the control character.
  switch (c) {
    case 0x08:
      return XK_BackSpace;
    case 0x09:
      return XK_Tab;
    case 0x0A:
      return XK_Linefeed;
    case 0x0D:
      return XK_Return;
    case 0x1B:
      return XK_Escape;
    case 0x7F:
      return XK_Delete;
    default:
      break;
  }
  if (c > 0x10FFFF) c = 0xFFFD;
  return 0x01000000 + static_cast<KeySym>(c);
}

std::u32string codePointsOf(std::u16string_view units) {
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

int screenCoordinate(double value) {
  if (std::isnan(value)) return 0;
  double pixel = std::floor(value);
  if (pixel < -32768) return -32768;
  if (pixel > 32767) return 32767;
  return static_cast<int>(pixel);
}

}  // namespace tapwright::x11
