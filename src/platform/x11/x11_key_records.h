// What each helper changes in the keyboard, written where every other helper
// on the display sees it: a property of its own on the root window,
// "_TAPWRIGHT_KEYBOARD_<pid>", holding the host it runs on and one entry per
// borrowed keycode (keycode, keysym), key held down, lock modifier or layout
// group taken from the user, and Shift locked for a character.
//
// Other helpers read these to leave borrowed keycodes alone (never share,
// never steal, never take one for part of the layout), and to give back what
// a helper that no longer exists left behind (a kill -9): its bindings where
// they are still its own, its held keys, the user's locks and group.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tapwright::x11 {

struct KeyboardRecord {
  std::vector<std::pair<KeyCode, KeySym>> borrowed;
  std::vector<KeyCode> held;
  unsigned int locks = 0;    // the user's locks, taken away for a key
  std::optional<int> group;  // the user's locked group, taken away for a key
  bool shiftLocked = false;  // Shift locked by the helper for a character

  bool empty() const { return borrowed.empty() && held.empty() && !locks && !group && !shiftLocked; }
  bool operator==(const KeyboardRecord&) const = default;
};

// Replaces this process's record (deletes it when empty). One request, no
// round trip: it reaches the server before any key event sent after it on the
// same connection.
void writeOwnRecord(Display* display, const KeyboardRecord& record);

// The keycodes other live helpers have borrowed. With `repair`, the records of
// helpers of this host whose process is gone are given back and deleted
// first. Meant to run with the server grabbed, so that no other helper binds
// or repairs in between.
std::set<KeyCode> keycodesOfOtherHelpers(Display* display, bool repair);

// Gives back what a record says, on this connection: held keys let go, the
// locks and group relocked, Shift unlocked, and each borrowed keycode emptied
// where it still carries the binding recorded (someone else's is left alone).
void giveBackRecord(Display* display, const KeyboardRecord& record);

// The row a borrowed keycode carries: the keysym at the first two levels
// and nothing else.
bool isOurBinding(const KeySym* row, int perCode, KeySym sym);

}  // namespace tapwright::x11
