// How the stand-in reacts to input, so that a screenshot (and OCR) can tell
// what arrived: taps and long presses with the app under them, swipes with
// their direction, typed text with Return and BackSpace, and the three
// Super shortcuts. With --log it also writes one line per input event, stamped
// with the monotonic clock when the event was taken from the queue and with
// the server's own time, for tests and timing runs:
//
//   <monotonic µs> <server ms> button-press 1 <x> <y>
//   <monotonic µs> <server ms> button-release 1 <x> <y>
//   <monotonic µs> <server ms> motion <x> <y> <state hex>
//   <monotonic µs> <server ms> key-press <keycode> <keysym hex> <state hex> [U+XXXX]
//   <monotonic µs> <server ms> key-release <keycode> <keysym hex> <state hex>
//   <monotonic µs> <server ms> tap|long-press <x> <y> [app]
//   <monotonic µs> <server ms> swipe up|down|left|right <x1> <y1> <x2> <y2>
//   <monotonic µs> <server ms> shortcut Home|App Switcher|Spotlight
//   <monotonic µs> <server ms> entered <hex UTF-8 of the text>
//   <monotonic µs> 0 mapping <request> <first keycode> <count>
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace standin {

class PhoneScreen;

class InputReactions {
 public:
  InputReactions(Display* display, const std::string& logPath);
  ~InputReactions();
  InputReactions(const InputReactions&) = delete;
  InputReactions& operator=(const InputReactions&) = delete;

  void handle(const XEvent& event, PhoneScreen& phone);

 private:
  void log(Time serverTime, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void buttonReleased(const XButtonEvent& event, PhoneScreen& phone);
  void keyPressed(XKeyEvent event, PhoneScreen& phone);

  Display* display_;
  std::FILE* log_ = nullptr;
  bool pressed_ = false;
  int pressX_ = 0;
  int pressY_ = 0;
  Time pressTime_ = 0;
  bool superDown_ = false;
  std::string typed_;
};

// The character a keysym types (Latin-1, Unicode keysyms, and the keys whose
// text is a control character), or -1.
long codePointOfKeysym(unsigned long keysym);

}  // namespace standin
