#include "platform/x11/x11_keymap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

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

void ScratchKeymap::drainMappingNotifies(Display* display) {
  XEvent event;
  while (XCheckTypedEvent(display, MappingNotify, &event)) {
    const XMappingEvent& change = event.xmapping;
    bool ours = change.count == 1 && touched_.count(static_cast<KeyCode>(change.first_keycode));
    if (change.request == MappingKeyboard && !ours) keymap_.reset();
  }
}

const ScratchKeymap::Snapshot& ScratchKeymap::snapshot(Display* display) {
  drainMappingNotifies(display);
  auto now = Clock::now();
  if (now - lastSnapshotUse_ > kKeymapReuse) keymap_.reset();
  lastSnapshotUse_ = now;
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
  return keymap_.emplace(std::move(keymap));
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

std::optional<ScratchKeymap::Key> ScratchKeymap::keyFor(Display* display, KeySym sym) {
  std::unique_lock lock(mutex_);
  if (finishRequested_) return std::nullopt;
  auto now = Clock::now();
  for (auto& [code, borrowed] : borrowed_) {
    if (borrowed.sym == sym && !givingBack_.count(code)) {
      borrowed.lastUse = lastActivity_ = now;
      return Key{code, false};
    }
  }
  const Snapshot& keymap = snapshot(display);
  if (keymap.perCode <= 0) return std::nullopt;
  // The layout's own key: its events read right whenever the receiver gets
  // to them, since nobody changes its binding.
  for (int level = 0; level < std::min(2, keymap.perCode); ++level) {
    for (int code = keymap.minCode; code <= keymap.maxCode; ++code) {
      auto key = static_cast<KeyCode>(code);
      if (keymap.row(code)[level] == sym && !borrowed_.count(key) && !givingBack_.count(key))
        return Key{key, level == 1};
    }
  }
  auto bound = bindLocked(lock, display, sym);
  if (!bound) return std::nullopt;
  return Key{*bound, false};
}

KeyCode ScratchKeymap::keycodeFor(Display* display, KeySym sym) {
  std::unique_lock lock(mutex_);
  if (finishRequested_) return 0;
  for (auto& [code, borrowed] : borrowed_) {
    if (borrowed.sym == sym && !givingBack_.count(code)) {
      borrowed.lastUse = lastActivity_ = Clock::now();
      return code;
    }
  }
  const Snapshot& keymap = snapshot(display);
  if (keymap.perCode <= 0) return 0;
  for (int code = keymap.minCode; code <= keymap.maxCode; ++code) {
    auto key = static_cast<KeyCode>(code);
    if (keymap.row(code)[0] == sym && !borrowed_.count(key) && !givingBack_.count(key)) return key;
  }
  return bindLocked(lock, display, sym).value_or(0);
}

std::optional<KeyCode> ScratchKeymap::bindLocked(std::unique_lock<std::mutex>& lock, Display* display,
                                                 KeySym sym) {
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
      if (held_.count(key) || givingBack_.count(key) || borrowed_.count(key)) continue;
      bool stale =
          std::any_of(stale_.begin(), stale_.end(), [&](const Borrowed& b) { return b.code == key; });
      if (!stale && isEmpty(keymap->row(code), keymap->perCode)) {
        chosen = key;
        free = true;
      }
    }
    // No free keycode left: ours, the one used longest ago.
    for (auto& [code, borrowed] : borrowed_) {
      if (free || held_.count(code) || givingBack_.count(code)) continue;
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
    Borrowed& borrowed = borrowed_[code];
    if (free) {
      const KeySym* row = keymap->row(code);
      borrowed.original.assign(row, row + keymap->perCode);
    }
    // The keysym at both levels: a lone letter would otherwise be read as its
    // lower-case form without Shift and its upper-case form with it.
    std::vector<KeySym> both(static_cast<std::size_t>(keymap->perCode), NoSymbol);
    both[0] = both[1] = sym;
    XChangeKeyboardMapping(display, code, static_cast<int>(both.size()), both.data(), 1);
    borrowed.code = code;
    borrowed.sym = sym;
    borrowed.ours = both;
    borrowed.generation = generation_;
    borrowed.lastUse = lastActivity_ = now;
    updateCachedRow(code, both);
    startGiverLocked();
    if (giverIdle_) wake_.notify_all();
    return code;
  }
}

void ScratchKeymap::hold(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.insert(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.lastUse = lastActivity_;
}

void ScratchKeymap::release(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.erase(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.lastUse = lastActivity_;
  if (giverIdle_) wake_.notify_all();
}

void ScratchKeymap::noteLocksTaken(unsigned int mods, std::optional<int> group, bool shiftLocked) {
  std::lock_guard lock(mutex_);
  locksTaken_ = mods;
  groupTaken_ = group;
  shiftLocked_ = shiftLocked;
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
