#include "standin_input.h"

#include <X11/keysym.h>
#include <time.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "standin_screen.h"

namespace standin {
namespace {

// A press that moves less than this is a tap (or a long press), not a swipe.
constexpr int kSwipeDistance = 10;
// A phone tells a long press from a tap at about half a second.
constexpr Time kLongPressMs = 500;

std::string utf8(long c) {
  std::string out;
  auto u = static_cast<unsigned long>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

std::string hex(const std::string& text) {
  std::string out;
  char buf[4];
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out.empty() ? "-" : out;
}

// Removes the last code point of UTF-8 text.
void eraseLast(std::string& text) {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

long codePointOfKeysym(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<long>(keysym);
  if (keysym >= 0x01000000 && keysym <= 0x0110FFFF) return static_cast<long>(keysym - 0x01000000);
  switch (keysym) {
    case XK_BackSpace:
      return 0x08;
    case XK_Tab:
      return 0x09;
    case XK_Linefeed:
      return 0x0A;
    case XK_Return:
      return 0x0D;
    case XK_Escape:
      return 0x1B;
    case XK_Delete:
      return 0x7F;
    default:
      return -1;
  }
}

InputReactions::InputReactions(Display* display, const std::string& logPath) : display_(display) {
  // Xlib loads the keymap, and starts listening for its changes, at the first
  // key lookup. Done at the first key event, a binding made just before that
  // event can fall between the two and never be seen; done now, it cannot.
  XKeysymToKeycode(display_, XK_a);
  if (!logPath.empty()) {
    log_ = std::fopen(logPath.c_str(), "a");
    if (!log_) std::fprintf(stderr, "tapwright-standin: cannot write %s\n", logPath.c_str());
  }
}

InputReactions::~InputReactions() {
  if (log_) std::fclose(log_);
}

void InputReactions::log(Time serverTime, const char* format, ...) {
  if (!log_) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  std::fprintf(log_, "%lld %lu ", micros, static_cast<unsigned long>(serverTime));
  va_list args;
  va_start(args, format);
  std::vfprintf(log_, format, args);
  va_end(args);
  std::fputc('\n', log_);
  // A test reads the file while we run.
  std::fflush(log_);
}

void InputReactions::handle(const XEvent& event, PhoneScreen& phone) {
  switch (event.type) {
    case ButtonPress:
      log(event.xbutton.time, "button-press %u %d %d %x", event.xbutton.button, event.xbutton.x,
          event.xbutton.y, event.xbutton.state);
      if (event.xbutton.button == Button1) {
        pressed_ = true;
        pressX_ = event.xbutton.x;
        pressY_ = event.xbutton.y;
        pressTime_ = event.xbutton.time;
      }
      break;
    case ButtonRelease:
      log(event.xbutton.time, "button-release %u %d %d", event.xbutton.button, event.xbutton.x,
          event.xbutton.y);
      if (event.xbutton.button == Button1 && pressed_) buttonReleased(event.xbutton, phone);
      break;
    case MotionNotify:
      log(event.xmotion.time, "motion %d %d %x", event.xmotion.x, event.xmotion.y, event.xmotion.state);
      break;
    case KeyPress:
      keyPressed(event.xkey, phone);
      break;
    case KeyRelease: {
      XKeyEvent key = event.xkey;
      KeySym sym = XLookupKeysym(&key, 0);
      log(key.time, "key-release %u %lx %x", key.keycode, static_cast<unsigned long>(sym), key.state);
      if (sym == XK_Super_L || sym == XK_Super_R) superDown_ = false;
      break;
    }
    case MappingNotify: {
      // Keys are bound and unbound while we run; read each key with the
      // binding it has now.
      XMappingEvent mapping = event.xmapping;
      log(CurrentTime, "mapping %d %d %d", mapping.request, mapping.first_keycode, mapping.count);
      XRefreshKeyboardMapping(&mapping);
      break;
    }
    default:
      break;
  }
}

void InputReactions::buttonReleased(const XButtonEvent& event, PhoneScreen& phone) {
  pressed_ = false;
  int dx = event.x - pressX_;
  int dy = event.y - pressY_;
  char status[160];
  if (std::hypot(dx, dy) < kSwipeDistance) {
    bool longPress = event.time - pressTime_ >= kLongPressMs;
    std::string app = phone.appAt(pressX_, pressY_);
    log(event.time, "%s %d %d%s%s", longPress ? "long-press" : "tap", pressX_, pressY_,
        app.empty() ? "" : " ", app.c_str());
    if (app.empty()) {
      std::snprintf(status, sizeof status, "%s at %d, %d", longPress ? "Long press" : "Tap", pressX_,
                    pressY_);
    } else {
      std::snprintf(status, sizeof status, "%s %s", longPress ? "Long press" : "Tap", app.c_str());
    }
  } else {
    const char* direction =
        std::abs(dx) > std::abs(dy) ? (dx > 0 ? "right" : "left") : (dy > 0 ? "down" : "up");
    log(event.time, "swipe %s %d %d %d %d", direction, pressX_, pressY_, event.x, event.y);
    std::snprintf(status, sizeof status, "Swipe %s", direction);
  }
  phone.setStatus(status);
}

void InputReactions::keyPressed(XKeyEvent key, PhoneScreen& phone) {
  // What an ordinary Xlib app reads: the keysym for the event's keycode and
  // modifiers (Shift levels, Caps Lock), looked up now, with the keymap as
  // this client knows it now.
  char text[8] = {};
  KeySym sym = NoSymbol;
  int length = XLookupString(&key, text, sizeof text, &sym, nullptr);
  long c = codePointOfKeysym(sym);
  // Caps Lock may change the text of a letter without changing its keysym.
  if (length == 1 && c >= 0x20 && c <= 0xFF && c != 0x7F) c = static_cast<unsigned char>(text[0]);
  if (c >= 0) {
    log(key.time, "key-press %u %lx %x U+%04lX", key.keycode, static_cast<unsigned long>(sym), key.state, c);
  } else {
    log(key.time, "key-press %u %lx %x", key.keycode, static_cast<unsigned long>(sym), key.state);
  }
  if (sym == XK_Super_L || sym == XK_Super_R) {
    superDown_ = true;
    return;
  }
  if (superDown_ || (key.state & Mod4Mask)) {
    const char* shortcut = sym == XK_1   ? "Home"
                           : sym == XK_2 ? "App Switcher"
                           : sym == XK_3 ? "Spotlight"
                                         : nullptr;
    if (shortcut) {
      log(key.time, "shortcut %s", shortcut);
      phone.setStatus(shortcut);
    }
    return;
  }
  if (sym == XK_Return || sym == XK_KP_Enter) {
    log(key.time, "entered %s", hex(typed_).c_str());
    phone.setStatus("Entered " + typed_);
    typed_.clear();
  } else if (sym == XK_BackSpace) {
    eraseLast(typed_);
    phone.setStatus("Delete");
  } else if (c >= 0x20 && c != 0x7F) {
    typed_ += utf8(c);
  } else {
    return;
  }
  phone.setTyped(typed_);
}

}  // namespace standin
