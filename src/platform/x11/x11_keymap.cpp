#include "platform/x11/x11_keymap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <set>

namespace tapwright::x11 {
namespace {

// Key events closer together than this belong to one burst (a typed text, a
// key's down and up) and share one reading of the keymap.
constexpr auto kKeymapReuse = std::chrono::milliseconds(100);
// finish() never holds the process longer than this, whatever the server does.
constexpr auto kFinishLimit = std::chrono::seconds(5);

bool isEmpty(const KeySym* row, int perCode) {
  return std::all_of(row, row + perCode, [](KeySym s) { return s == NoSymbol; });
}

// Our own connection's exit handler: returning keeps the process alive and
// leaves the connection marked dead, which `broken` remembers.
void noteBroken(Display*, void* broken) { *static_cast<bool*>(broken) = true; }

}  // namespace

ScratchKeymap::~ScratchKeymap() {
  finish();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (giver_.joinable()) giver_.join();
}

void ScratchKeymap::attach(Display* display) {
  std::lock_guard lock(mutex_);
  if (attached_ == display) return;
  // What was borrowed over the old connection goes back once we know the
  // binding is still ours; the keycodes are not used again meanwhile.
  for (auto& [code, borrowed] : borrowed_) stale_.push_back(borrowed);
  borrowed_.clear();
  keymap_.reset();
  start_.reset();
  others_.clear();
  othersStale_ = true;
  xkbEventBase_ = -1;
  ownChanges_.clear();
  pinned_.clear();
  written_.reset();
  held_.clear();
  touched_.clear();
  attached_ = display;
  displayName_ = DisplayString(display);
  ++generation_;
  if (!stale_.empty()) {
    startGiverLocked();
    wake_.notify_all();
  }
}

void ScratchKeymap::startSession(Display* display) {
  int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  // Selected before the keymap is read, so that no change falls in between.
  if (XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor) &&
      XkbSelectEventDetails(display, XkbUseCoreKbd, XkbMapNotify, XkbKeySymsMask, XkbKeySymsMask))
    xkbEventBase_ = eventBase;
  XGrabServer(display);
  others_ = keycodesOfOtherHelpers(display, true);
  XUngrabServer(display);
  othersStale_ = false;
}

void ScratchKeymap::drainMappingNotifies(Display* display) {
  XEvent event;
  auto note = [&](int first, int count) {
    if (count == 1 && ownChanges_.count(static_cast<KeyCode>(first))) {
      if (--ownChanges_[static_cast<KeyCode>(first)] == 0) ownChanges_.erase(static_cast<KeyCode>(first));
      return;
    }
    // Someone else's change (another helper's binding, xmodmap, a layout
    // switch): read the keymap and the other helpers' records again.
    keymap_.reset();
    othersStale_ = true;
  };
  while (XCheckTypedEvent(display, MappingNotify, &event)) {
    const XMappingEvent& change = event.xmapping;
    if (change.request == MappingKeyboard) note(change.first_keycode, change.count);
  }
  if (xkbEventBase_ < 0) return;
  while (XCheckTypedEvent(display, xkbEventBase_, &event)) {
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (xkb.any.xkb_type == XkbNewKeyboardNotify) {
      keymap_.reset();
      othersStale_ = true;
    } else if (xkb.any.xkb_type == XkbMapNotify && (xkb.map.changed & XkbKeySymsMask)) {
      note(xkb.map.first_key_sym, xkb.map.num_key_syms);
    }
  }
}

const ScratchKeymap::Snapshot& ScratchKeymap::snapshot(Display* display) {
  if (!start_) startSession(display);
  drainMappingNotifies(display);
  auto now = Clock::now();
  // Without XKB notifications a change is seen only by reading again.
  if (xkbEventBase_ < 0 && now - lastSnapshotUse_ > kKeymapReuse) keymap_.reset();
  lastSnapshotUse_ = now;
  if (othersStale_) {
    others_ = keycodesOfOtherHelpers(display, false);
    othersStale_ = false;
  }
  if (keymap_) return *keymap_;
  static const Snapshot kNoKeymap;
  Snapshot keymap;
  XDisplayKeycodes(display, &keymap.minCode, &keymap.maxCode);
  int count = keymap.maxCode - keymap.minCode + 1;
  if (count <= 0) return kNoKeymap;
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keymap.minCode), count, &keymap.perCode);
  if (!syms) return kNoKeymap;  // asked again next time
  keymap.syms.assign(syms, syms + static_cast<std::size_t>(count) * static_cast<std::size_t>(keymap.perCode));
  XFree(syms);
  if (!start_) start_ = keymap;
  return keymap_.emplace(std::move(keymap));
}

bool ScratchKeymap::isLayoutKey(const Snapshot& keymap, KeyCode code) const {
  if (borrowed_.count(code) || givingBack_.count(code) || others_.count(code)) return false;
  if (!start_ || start_->perCode != keymap.perCode || code < start_->minCode || code > start_->maxCode)
    return false;
  return std::equal(keymap.row(code), keymap.row(code) + keymap.perCode, start_->row(code));
}

bool ScratchKeymap::isFree(const Snapshot& keymap, KeyCode code) const {
  if (held_.count(code) || pinned_.count(code) || givingBack_.count(code) || borrowed_.count(code) ||
      others_.count(code))
    return false;
  if (std::any_of(stale_.begin(), stale_.end(), [&](const Borrowed& b) { return b.code == code; })) return false;
  return isEmpty(keymap.row(code), keymap.perCode);
}

void ScratchKeymap::noteMappingChanges(Display* display) {
  std::lock_guard lock(mutex_);
  drainMappingNotifies(display);
}

void ScratchKeymap::updateCachedRow(KeyCode code, const std::vector<KeySym>& row) {
  touched_.insert(code);
  if (keymap_ && row.size() == static_cast<std::size_t>(keymap_->perCode) && code >= keymap_->minCode &&
      code <= keymap_->maxCode)
    std::copy(row.begin(), row.end(), keymap_->syms.begin() + (code - keymap_->minCode) * keymap_->perCode);
  else
    keymap_.reset();
}

std::optional<ScratchKeymap::Key> ScratchKeymap::keyForLocked(std::unique_lock<std::mutex>& lock,
                                                               Display* display, KeySym sym, int levels) {
  if (finishRequested_) return std::nullopt;
  const Snapshot& keymap = snapshot(display);
  if (keymap.perCode <= 0) return std::nullopt;
  auto now = Clock::now();
  for (auto& [code, borrowed] : borrowed_) {
    if (borrowed.sym == sym && !givingBack_.count(code)) {
      borrowed.lastUse = lastActivity_ = now;
      return Key{code, false};
    }
  }
  // The layout's own key: its events read right whenever the receiver gets
  // to them, since nobody changes its binding.
  for (int level = 0; level < std::min(levels, keymap.perCode); ++level) {
    for (int code = keymap.minCode; code <= keymap.maxCode; ++code) {
      auto key = static_cast<KeyCode>(code);
      if (keymap.row(code)[level] == sym && isLayoutKey(keymap, key)) return Key{key, level == 1};
    }
  }
  auto bound = bindLocked(lock, display, sym);
  if (!bound) return std::nullopt;
  return Key{*bound, false};
}

std::optional<ScratchKeymap::Key> ScratchKeymap::keyFor(Display* display, KeySym sym) {
  std::unique_lock lock(mutex_);
  return keyForLocked(lock, display, sym, 2);
}

KeyCode ScratchKeymap::keycodeFor(Display* display, KeySym sym) {
  std::unique_lock lock(mutex_);
  auto key = keyForLocked(lock, display, sym, 1);
  return key ? key->code : 0;
}

bool ScratchKeymap::prepare(Display* display, const std::vector<KeySym>& syms) {
  std::unique_lock lock(mutex_);
  pinned_.clear();
  for (KeySym sym : syms) {
    auto key = keyForLocked(lock, display, sym, 2);
    if (!key) {
      // A character of more code points than there are keycodes to borrow:
      // the rest are bound while it is typed, each on a keycode of its own
      // earlier code points once that one's event has had its time to be
      // read. Only a character that gets no key at all is refused.
      bool typeable = std::any_of(pinned_.begin(), pinned_.end(), [&](KeyCode code) { return borrowed_.count(code); });
      pinned_.clear();
      return typeable;
    }
    pinned_.insert(key->code);
  }
  return true;
}

void ScratchKeymap::unpinAll() {
  std::lock_guard lock(mutex_);
  pinned_.clear();
}

bool ScratchKeymap::claimLocked(Display* display, KeyCode code, KeySym sym, bool free, int perCode) {
  // The keysym at both levels: a lone letter would otherwise be read as its
  // lower-case form without Shift and its upper-case form with it.
  std::vector<KeySym> both(static_cast<std::size_t>(perCode), NoSymbol);
  both[0] = both[1] = sym;
  XGrabServer(display);
  // Another helper may have taken it, or someone bound it, since we looked.
  others_ = keycodesOfOtherHelpers(display, true);
  int readPerCode = 0;
  KeySym* row = XGetKeyboardMapping(display, code, 1, &readPerCode);
  bool still = row && readPerCode == perCode && !others_.count(code) &&
               (free ? isEmpty(row, readPerCode)
                     : isOurBinding(row, readPerCode, borrowed_.count(code) ? borrowed_[code].sym : NoSymbol));
  if (row) XFree(row);
  bool bound = false;
  if (still) {
    // On record before it is bound: a crash in between leaves a record that
    // the next helper finds is not ours in the keymap, and leaves alone.
    KeyboardRecord record = recordLocked();
    record.borrowed.emplace_back(code, sym);
    writeOwnRecord(display, record);
    XChangeKeyboardMapping(display, code, perCode, both.data(), 1);
    ++ownChanges_[code];
    // The server may refuse it (a keycode it does not allow to change).
    row = XGetKeyboardMapping(display, code, 1, &readPerCode);
    bound = isOurBinding(row, readPerCode, sym);
    if (row) XFree(row);
  }
  XUngrabServer(display);
  XFlush(display);
  return bound;
}

std::optional<KeyCode> ScratchKeymap::bindLocked(std::unique_lock<std::mutex>& lock, Display* display,
                                                 KeySym sym) {
  // A keycode that turned out to be taken is not tried again for this keysym.
  std::set<KeyCode> refused;
  for (;;) {
    if (finishRequested_) return std::nullopt;
    const Snapshot* keymap = &snapshot(display);
    // A row of our binding needs two columns; a server with fewer is not one
    // we can type on this way.
    if (keymap->perCode < 2) return std::nullopt;
    std::optional<KeyCode> chosen;
    bool free = false;
    for (int code = keymap->minCode; code <= keymap->maxCode && !chosen; ++code) {
      auto key = static_cast<KeyCode>(code);
      if (!refused.count(key) && isFree(*keymap, key)) {
        chosen = key;
        free = true;
      }
    }
    // No free keycode left: ours, the one used longest ago.
    for (auto& [code, borrowed] : borrowed_) {
      if (free || held_.count(code) || pinned_.count(code) || givingBack_.count(code) || refused.count(code))
        continue;
      if (!chosen || borrowed.lastUse < borrowed_[*chosen].lastUse) chosen = code;
    }
    if (!chosen) return std::nullopt;
    auto now = Clock::now();
    if (!free) {
      auto readable = borrowed_[*chosen].lastUse + kReadTime;
      if (now < readable) {
        // Its last event may still be unread: wait until it has had its time.
        XFlush(display);
        lock.unlock();
        std::this_thread::sleep_until(readable);
        lock.lock();
        continue;  // the keymap and our bindings may have moved meanwhile
      }
    }
    KeyCode code = *chosen;
    int perCode = keymap->perCode;
    std::vector<KeySym> original;
    if (free) original.assign(keymap->row(code), keymap->row(code) + perCode);
    if (!claimLocked(display, code, sym, free, perCode)) {
      refused.insert(code);
      // What we saw is out of date: read it again before choosing anew.
      keymap_.reset();
      if (!free) borrowed_.erase(code);  // someone else changed our binding: it is theirs now
      publishLocked(display);
      continue;
    }
    Borrowed& borrowed = borrowed_[code];
    if (free) borrowed.original = std::move(original);
    std::vector<KeySym> both(static_cast<std::size_t>(perCode), NoSymbol);
    both[0] = both[1] = sym;
    borrowed.code = code;
    borrowed.sym = sym;
    borrowed.ours = both;
    borrowed.generation = generation_;
    borrowed.lastUse = lastActivity_ = now;
    updateCachedRow(code, both);
    written_ = recordLocked();
    startGiverLocked();
    if (giverIdle_) wake_.notify_all();
    return code;
  }
}

KeyboardRecord ScratchKeymap::recordLocked() const {
  KeyboardRecord record;
  for (const auto& [code, borrowed] : borrowed_) record.borrowed.emplace_back(code, borrowed.sym);
  for (const Borrowed& key : stale_) record.borrowed.emplace_back(key.code, key.sym);
  record.held.assign(held_.begin(), held_.end());
  record.locks = locksTaken_;
  record.group = groupTaken_;
  record.shiftLocked = shiftLocked_;
  return record;
}

void ScratchKeymap::publishLocked(Display* display) {
  KeyboardRecord record = recordLocked();
  if (written_ && *written_ == record) return;
  writeOwnRecord(display, record);
  written_ = record;
}

void ScratchKeymap::hold(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.insert(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.lastUse = lastActivity_;
  if (attached_) publishLocked(attached_);
}

void ScratchKeymap::release(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.erase(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.lastUse = lastActivity_;
  if (attached_) publishLocked(attached_);
  if (giverIdle_) wake_.notify_all();
}

void ScratchKeymap::noteLocksTaken(unsigned int mods, std::optional<int> group, bool shiftLocked) {
  std::lock_guard lock(mutex_);
  locksTaken_ = mods;
  groupTaken_ = group;
  shiftLocked_ = shiftLocked;
  if (attached_) publishLocked(attached_);
}

void ScratchKeymap::startGiverLocked() {
  if (!giver_.joinable()) giver_ = std::thread(&ScratchKeymap::giveBackLoop, this);
}

void ScratchKeymap::finish() {
  std::unique_lock lock(mutex_);
  if (finished_) return;
  finishRequested_ = true;
  bool nothing = borrowed_.empty() && stale_.empty() && givingBack_.empty() && !locksTaken_ && !groupTaken_ &&
                 !shiftLocked_;
  if (nothing || displayName_.empty()) {
    finished_ = true;
    return;
  }
  startGiverLocked();
  wake_.notify_all();
  wake_.wait_for(lock, kReadTime + kFinishLimit, [&] { return finished_; });
}

void ScratchKeymap::giveBackLoop() {
  // The thread's own connection, kept for the life of the process (or of the
  // server): the request thread's connection is the request thread's alone,
  // and finish() may run while a request is being served.
  Display* own = nullptr;
  bool ownBroken = false;
  std::string ownName;
  std::unique_lock lock(mutex_);
  for (;;) {
    bool returnable =
        !stale_.empty() || std::any_of(borrowed_.begin(), borrowed_.end(),
                                       [&](const auto& entry) { return !held_.count(entry.first); });
    if (stopping_ && !finishRequested_) break;
    if (finished_) {
      if (stopping_) break;
      giverIdle_ = true;
      wake_.wait(lock);
      giverIdle_ = false;
      continue;
    }
    if (!finishRequested_ && !returnable) {
      giverIdle_ = true;
      wake_.wait(lock);
      giverIdle_ = false;
      continue;
    }
    // Keycodes of an old connection go back at once; ours after a quiet
    // spell, or, at the end, once the last key has had its time to be read.
    Due due;
    due.generation = generation_;
    due.keys = std::move(stale_);
    stale_.clear();
    auto quietUntil = lastActivity_ + (finishRequested_ ? std::chrono::milliseconds(kReadTime)
                                                        : std::chrono::milliseconds(kGrace));
    bool quiet = Clock::now() >= quietUntil;
    if (quiet) {
      for (auto it = borrowed_.begin(); it != borrowed_.end();) {
        if (held_.count(it->first)) {
          if (!finishRequested_) {
            ++it;
            continue;
          }
          due.heldDown.push_back(it->first);
        }
        due.keys.push_back(it->second);
        it = borrowed_.erase(it);
      }
      if (finishRequested_) {
        for (KeyCode code : held_)
          if (std::find(due.heldDown.begin(), due.heldDown.end(), code) == due.heldDown.end())
            due.heldDown.push_back(code);
        held_.clear();
        due.locks = locksTaken_;
        due.group = groupTaken_;
        due.shiftLocked = shiftLocked_;
        locksTaken_ = 0;
        groupTaken_.reset();
        shiftLocked_ = false;
      }
    } else if (due.keys.empty()) {
      wake_.wait_until(lock, quietUntil);
      continue;
    }
    bool ending = finishRequested_ && quiet;
    for (const Borrowed& key : due.keys) givingBack_.insert(key.code);
    std::string name = displayName_;
    lock.unlock();

    if (own && (ownBroken || ownName != name)) {
      // A dead connection is not closed: closing it would talk to a server
      // that is gone.
      if (!ownBroken) XCloseDisplay(own);
      own = nullptr;
    }
    if (!own && !name.empty()) {
      own = XOpenDisplay(name.c_str());
      ownBroken = false;
      ownName = name;
      if (own) XSetIOErrorExitHandler(own, noteBroken, &ownBroken);
    }
    // Without a connection the server is gone, and its keymap with it.
    if (own && !ownBroken) giveBack(own, due);

    lock.lock();
    for (const Borrowed& key : due.keys) {
      givingBack_.erase(key.code);
      if (key.generation == generation_) updateCachedRow(key.code, key.original);
    }
    // Off the record only once given back, so that a crash in between leaves
    // it to the next helper. The request thread's connection may be busy.
    if (own && !ownBroken && name == displayName_) {
      KeyboardRecord record = recordLocked();
      writeOwnRecord(own, record);
      XFlush(own);
      written_ = record;
    }
    if (ending) {
      finished_ = true;
      wake_.notify_all();
    }
  }
  lock.unlock();
  if (own && !ownBroken) XCloseDisplay(own);
}

void ScratchKeymap::giveBack(Display* own, const Due& due) {
  for (KeyCode code : due.heldDown) XTestFakeKeyEvent(own, code, False, CurrentTime);
  if (due.shiftLocked) XkbLockModifiers(own, XkbUseCoreKbd, ShiftMask, 0);
  if (due.locks) XkbLockModifiers(own, XkbUseCoreKbd, due.locks, due.locks);
  if (due.group) XkbLockGroup(own, XkbUseCoreKbd, static_cast<unsigned int>(*due.group));
  for (const Borrowed& key : due.keys) {
    if (key.generation != due.generation) {
      // Bound over a connection since lost: only where our binding is still
      // there (the same server); a new server's keymap is not ours to change.
      int perCode = 0;
      KeySym* row = XGetKeyboardMapping(own, key.code, 1, &perCode);
      bool ours = row && perCode >= 2 && row[0] == key.sym && row[1] == key.sym;
      for (int i = 2; ours && i < perCode; ++i) ours = row[i] == NoSymbol;
      if (row) XFree(row);
      if (!ours) continue;
    }
    XChangeKeyboardMapping(own, key.code, static_cast<int>(key.original.size()),
                           const_cast<KeySym*>(key.original.data()), 1);
  }
  // Applied before the keycodes can be bound again.
  XSync(own, False);
  XEvent event;
  while (XCheckTypedEvent(own, MappingNotify, &event)) {
  }
}

}  // namespace tapwright::x11
