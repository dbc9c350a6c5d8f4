// Keycodes borrowed from the server's keymap, so that any keysym can be typed
// whatever the keyboard layout: an unused keycode is bound to the keysym, the
// key is pressed, and the keycode gets its old (empty) binding back later.
//
// "Later" matters: a client looks a key event's keysym up in the keymap as it
// is when the client gets round to the event, not as it was when the server
// sent it (Xlib fetches changed keys lazily). A receiver that is a little
// behind would read a binding that is already gone. So the borrowed keycodes
// are given back only when no key has been used for a grace period, all at
// once, by a thread of its own on a connection of its own, so the give-back
// happens even when no more input follows. Every keymap change also makes
// the server rework its keyboard description and every client fetch it again,
// so while typing goes on nothing is given back, a keysym still bound is
// reused, and when the free keycodes run out the one let go longest ago is
// bound anew. A character of several code points uses several keycodes.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tapwright::x11 {

class ScratchKeymap {
 public:
  using Clock = std::chrono::steady_clock;
  // How long keys stay bound after the last key event: the time a receiver
  // has to read the last binding.
  static constexpr auto kGrace = std::chrono::milliseconds(250);

  ScratchKeymap() = default;
  // Gives back every keycode not held, at once, and stops the thread.
  ~ScratchKeymap();
  ScratchKeymap(const ScratchKeymap&) = delete;
  ScratchKeymap& operator=(const ScratchKeymap&) = delete;

  // Binds to the server of this connection; a different connection (the
  // server went away and came back) forgets everything borrowed before.
  void attach(Display* display);

  // A keycode that gives `sym` without modifiers: the layout's own key when it
  // has one at the first level, else a borrowed keycode bound to it. 0 when
  // the keymap cannot be read.
  KeyCode keycodeFor(Display* display, KeySym sym);

  // Binds the keysyms one after the other, calling `use` with each keycode
  // right after its binding (to press it). A keycode's grace period starts at
  // its binding unless `use` holds it.
  void bindEach(Display* display, std::span<const KeySym> syms,
                const std::function<void(KeyCode code, std::size_t index)>& use);

  // A held key keeps its binding; its grace period starts when it is let go.
  void hold(KeyCode code);
  void release(KeyCode code);

  // Takes the MappingNotify events out of the connection's queue (nothing
  // else reads it). A change that is not ours means the layout changed.
  void noteMappingChanges(Display* display);

 private:
  struct Snapshot {
    int minCode = 0;
    int maxCode = -1;
    int perCode = 0;
    std::vector<KeySym> syms;
    const KeySym* row(int code) const { return syms.data() + (code - minCode) * perCode; }
  };
  struct Borrowed {
    std::vector<KeySym> original;
    std::optional<Clock::time_point> releasedAt;  // none while held
  };

  // The server's keymap, kept in step with our own changes and reused within
  // a burst of key events (reading it for every character would cost a round
  // trip each); read afresh after a pause, so a layout switched between two
  // requests is seen. The server does not tell us about changes: clients that
  // use XKB, as every Xlib client does, get no core MappingNotify.
  const Snapshot& snapshot(Display* display);
  void updateCachedRow(KeyCode code, const std::vector<KeySym>& row);
  std::optional<KeyCode> chooseKeycode(const Snapshot& keymap, const std::set<KeyCode>& usedNow);
  void forgetLocked();
  void giveBackLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread giver_;
  bool stopping_ = false;
  // The give-back thread sleeps without a deadline; only then does new work
  // need to wake it (any new deadline comes after those it already has), and
  // waking it for every key would cost a thread switch each.
  bool giverIdle_ = false;
  Display* attached_ = nullptr;
  std::string displayName_;
  std::optional<Snapshot> keymap_;
  Clock::time_point lastUse_;       // of the cached keymap
  Clock::time_point lastActivity_;  // the last key bound, pressed or let go
  std::map<KeyCode, Borrowed> borrowed_;
  std::set<KeyCode> held_;
  std::set<KeyCode> touched_;     // every keycode we changed: their notices are ours
  std::set<KeyCode> givingBack_;  // on their way back: nobody may bind them meanwhile
  unsigned generation_ = 0;       // bumped when the server changes
};

}  // namespace tapwright::x11
