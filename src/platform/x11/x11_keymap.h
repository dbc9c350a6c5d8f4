// Keycodes borrowed from the server's keymap, so that any keysym can be typed
// whatever the keyboard layout: an unused keycode is bound to the keysym, the
// key is pressed, and the keycode is given back its old (empty) binding later.
//
// "Later" matters: a client looks a key event's keysym up in the keymap as it
// is when the client gets round to the event, not as it was when the server
// sent it. So a binding is never changed while its key is held, a character of
// several code points uses several keycodes, and the caller restores only
// after giving the receiver time (see X11Platform::sleepMicroseconds).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace tapwright::x11 {

class ScratchKeymap {
 public:
  // A keycode that gives `sym` without modifiers: the layout's own key when it
  // has one at the first level, else a borrowed keycode bound to it.
  KeyCode keycodeFor(Display* display, KeySym sym);

  // Binds the keysyms one after the other, calling `use` with each keycode
  // right after its binding (to press it). The keycodes are distinct as long
  // as there are enough unused ones; when one has to be bound again, the
  // receiver is first given a moment to read its earlier binding.
  void bindEach(Display* display, std::span<const KeySym> syms,
                const std::function<void(KeyCode code, std::size_t index)>& use);

  // A held key keeps its binding until it is released.
  void hold(KeyCode code) { held_.insert(code); }
  void release(KeyCode code) { held_.erase(code); }

  // Whether some borrowed keycode is not held and can be given back.
  bool canRestore() const;
  // Gives every borrowed keycode that is not held its old binding back.
  void restore(Display* display);
  // Forgets everything without talking to the server (it went away).
  void forget();

  // Takes the MappingNotify events out of the connection's queue (nothing else
  // reads it, and our own changes would make it grow without end). A change
  // that is not ours means the layout changed: the keymap is read afresh.
  void noteMappingChanges(Display* display);

 private:
  struct Snapshot {
    int minCode = 0;
    int maxCode = -1;
    int perCode = 0;
    std::vector<KeySym> syms;
    const KeySym* row(int code) const { return syms.data() + (code - minCode) * perCode; }
  };
  // The server's keymap, kept in step with our own changes and reused within
  // a burst of key events (reading it for every character would cost a round
  // trip each); read afresh after a pause, so a layout switched between two
  // requests is seen. The server does not tell us about changes reliably:
  // clients that use XKB, as every Xlib client does, get no core
  // MappingNotify.
  const Snapshot& snapshot(Display* display);
  void setRow(Display* display, KeyCode code, const std::vector<KeySym>& row);

  std::optional<Snapshot> keymap_;
  std::chrono::steady_clock::time_point lastUse_;
  // The bindings as they were before we borrowed each keycode.
  std::map<KeyCode, std::vector<KeySym>> borrowed_;
  // Every keycode we ever changed: their notices are our own.
  std::set<KeyCode> touched_;
  std::set<KeyCode> held_;
  unsigned rotor_ = 0;
};

}  // namespace tapwright::x11
