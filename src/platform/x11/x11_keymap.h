// Which keycode types a keysym: the layout's own key where the keyboard map
// has the keysym at its first or second (Shift) level, else a keycode of our
// own, borrowed from the free ones and bound to the keysym.
//
// The layout is the keymap as it was when our session started, less what
// anyone changed since: a keycode counts as the layout's only while its row
// is the one it had then and no other helper has it on record
// (x11_key_records.h). Changes are followed through XKB map notifications
// (a client that uses XKB gets no core MappingNotify), so a key rebound by
// xmodmap or another program is never typed on as if it were still ours to
// read. A keycode is free when it has no keysym and no other helper holds it;
// binding one happens with the server grabbed, after reading it and the
// other helpers' records again, so two helpers never take the same one.
//
// A client looks a key event's keysym up in the keymap as it is when it gets
// round to the event, not as it was when the server sent it; an XKB client
// even fetches a changed key at its first lookup after the notification
// arrives, whatever event that lookup is for. A receiver that is behind would
// read a binding that has changed since. So a borrowed binding never changes
// while an event that used it may be unread:
//   - a keysym still bound is reused, within a request and across requests;
//   - new bindings take free keycodes first; when none is left, the keycode
//     used longest ago is bound anew, but never sooner than kReadTime after
//     its last use (typing waits for that if it must);
//   - everything is given back together once keys have been quiet for
//     kGrace, by a thread of its own on a connection of its own;
//   - and, before the process ends, by finish(), after kReadTime has passed
//     since the last key.
// What we bind, hold down or take from the user's locks is on record the
// whole time, so that the next helper can give it back if this process dies
// without finish(); until one runs, a crash leaves those bindings, held keys
// and the user's locks and group as they were at that moment.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_key_records.h"

namespace tapwright::x11 {

class ScratchKeymap {
 public:
  using Clock = std::chrono::steady_clock;
  // The time a receiver has to look up the last event of a borrowed keycode
  // before its binding may change.
  static constexpr auto kReadTime = std::chrono::milliseconds(500);
  // How long keys must be quiet before the borrowed keycodes are given back:
  // long, since a receiver that spends more time on each event than the
  // typing leaves between them falls behind by seconds over a long text.
  static constexpr auto kGrace = std::chrono::seconds(10);

  ScratchKeymap() = default;
  // finish(), then stops the thread.
  ~ScratchKeymap();
  ScratchKeymap(const ScratchKeymap&) = delete;
  ScratchKeymap& operator=(const ScratchKeymap&) = delete;

  // Binds to the server of this connection. Keycodes borrowed over an earlier
  // connection are given back if they still hold our binding (the same server
  // reached anew); a server that replaced the old one is left alone.
  void attach(Display* display);

  struct Key {
    KeyCode code = 0;
    bool shift = false;  // the keysym is on the key's second level
  };
  // The key that types `sym`: the layout's at level 1 or 2, else a borrowed
  // one. nullopt when the keymap cannot be read or nothing can be bound.
  std::optional<Key> keyFor(Display* display, KeySym sym);
  // The same at level 1 only (named keys and Super, which must not need Shift).
  KeyCode keycodeFor(Display* display, KeySym sym);
  // Finds (binding where needed) a key for every keysym of one character and
  // keeps them for it until the next call: no other keysym of the same
  // character can take one of them. False when one of them gets no key.
  bool prepare(Display* display, const std::vector<KeySym>& syms);
  // The character's events are going out: its keys are found again by keysym.
  void unpinAll();

  // A held key keeps its binding; a key let go (or pressed and let go) counts
  // as used now.
  void hold(KeyCode code);
  void release(KeyCode code);

  // Lock state the typing took away from the user for the length of one key,
  // so that finish() can put it back if the process ends in between.
  void noteLocksTaken(unsigned int mods, std::optional<int> group, bool shiftLocked);

  // Takes the keymap notifications out of the connection's queue (nothing
  // else reads it). A change that is not ours means the keymap must be read
  // again.
  void noteMappingChanges(Display* display);

  // For the end of the process, from any thread: waits until kReadTime has
  // passed since the last key, then gives back every borrowed keycode (held
  // keys are let go first) and any lock state taken, on the give-back
  // connection; nothing is bound afterwards.
  void finish();

 private:
  struct Snapshot {
    int minCode = 0;
    int maxCode = -1;
    int perCode = 0;
    std::vector<KeySym> syms;
    const KeySym* row(int code) const { return syms.data() + (code - minCode) * perCode; }
  };
  struct Borrowed {
    KeyCode code = 0;
    KeySym sym = NoSymbol;
    std::vector<KeySym> original;  // the row before we bound it
    std::vector<KeySym> ours;      // the row we bound
    Clock::time_point lastUse;
    unsigned generation = 0;  // of the connection it was bound over
  };

  // The server's keymap, kept in step with our own changes and reused within
  // a burst of key events (reading it for every character would cost a round
  // trip each); read afresh after a pause, so a layout switched between two
  // requests is seen.
  const Snapshot& snapshot(Display* display);
  // The first look at the keymap over a connection: what dead helpers left is
  // given back, then the layout as it is now is what counts as ours to use.
  void startSession(Display* display);
  void drainMappingNotifies(Display* display);
  bool isLayoutKey(const Snapshot& keymap, KeyCode code) const;
  bool isFree(const Snapshot& keymap, KeyCode code) const;
  std::optional<Key> keyForLocked(std::unique_lock<std::mutex>& lock, Display* display, KeySym sym,
                                  int levels);
  // Takes `code` for `sym` with the server grabbed; false when it is no
  // longer free, or the server refused the binding.
  bool claimLocked(Display* display, KeyCode code, KeySym sym, bool free, int perCode);
  KeyboardRecord recordLocked() const;
  void publishLocked(Display* display);
  void updateCachedRow(KeyCode code, const std::vector<KeySym>& row);
  std::optional<KeyCode> bindLocked(std::unique_lock<std::mutex>& lock, Display* display, KeySym sym);
  void startGiverLocked();
  void giveBackLoop();
  // Gives back `due` on the thread's own connection; entries of an older
  // generation only where our binding is still in place.
  struct Due {
    std::vector<Borrowed> keys;
    std::vector<KeyCode> heldDown;  // to let go first
    unsigned int locks = 0;
    std::optional<int> group;
    bool shiftLocked = false;
    unsigned generation = 0;  // the current one when collected
  };
  static void giveBack(Display* own, const Due& due);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread giver_;
  bool stopping_ = false;
  bool finished_ = false;
  bool finishRequested_ = false;
  bool giverIdle_ = false;
  Display* attached_ = nullptr;
  std::string displayName_;
  std::optional<Snapshot> keymap_;
  std::optional<Snapshot> start_;  // the keymap when the session started
  std::set<KeyCode> others_;       // keycodes other live helpers have on record
  bool othersStale_ = true;
  int xkbEventBase_ = -1;           // -1 until XKB notifications are selected
  std::map<KeyCode, int> ownChanges_;  // our changes whose notification is still to come
  std::set<KeyCode> pinned_;           // the keys of the character being typed
  std::optional<KeyboardRecord> written_;  // what our record on the server says
  Clock::time_point lastSnapshotUse_;
  Clock::time_point lastActivity_;  // the last key bound, pressed or let go
  std::map<KeyCode, Borrowed> borrowed_;
  std::vector<Borrowed> stale_;  // borrowed over an earlier connection
  std::set<KeyCode> held_;
  std::set<KeyCode> touched_;     // every keycode we changed: their notices are ours
  std::set<KeyCode> givingBack_;  // on their way back: nobody may bind them meanwhile
  unsigned generation_ = 0;       // bumped with every new connection
  unsigned int locksTaken_ = 0;
  std::optional<int> groupTaken_;
  bool shiftLocked_ = false;
};

}  // namespace tapwright::x11
