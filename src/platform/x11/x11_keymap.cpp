#include "platform/x11/x11_keymap.h"

#include <algorithm>

namespace tapwright::x11 {
namespace {

// Key events closer together than this belong to one burst (a typed text, a
// key's down and up) and share one reading of the keymap.
constexpr auto kKeymapReuse = std::chrono::milliseconds(100);
// When a character has more code points than there are free keycodes, a
// keycode is bound twice within it; the receiver gets this long to read the
// first binding. Only such characters pay it.
constexpr auto kRebindPause = std::chrono::milliseconds(20);

bool isEmpty(const KeySym* row, int perCode) {
  return std::all_of(row, row + perCode, [](KeySym s) { return s == NoSymbol; });
}

// Our own connection's exit handler: returning keeps the process alive and
// leaves the connection marked dead, which `broken` remembers.
void noteBroken(Display*, void* broken) { *static_cast<bool*>(broken) = true; }

}  // namespace

ScratchKeymap::~ScratchKeymap() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (giver_.joinable()) giver_.join();
}

void ScratchKeymap::attach(Display* display) {
  std::lock_guard lock(mutex_);
  if (attached_ == display) return;
  forgetLocked();
  attached_ = display;
  displayName_ = DisplayString(display);
  ++generation_;
}

void ScratchKeymap::forgetLocked() {
  // What is on its way back to the old server is left to the give-back thread.
  keymap_.reset();
  borrowed_.clear();
  held_.clear();
  touched_.clear();
}

const ScratchKeymap::Snapshot& ScratchKeymap::snapshot(Display* display) {
  XEvent event;
  while (XCheckTypedEvent(display, MappingNotify, &event)) {
    const XMappingEvent& change = event.xmapping;
    bool ours = change.count == 1 && touched_.count(static_cast<KeyCode>(change.first_keycode));
    if (change.request == MappingKeyboard && !ours) keymap_.reset();
  }
  auto now = Clock::now();
  if (now - lastUse_ > kKeymapReuse) keymap_.reset();
  lastUse_ = now;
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
  XEvent event;
  while (XCheckTypedEvent(display, MappingNotify, &event)) {
    const XMappingEvent& change = event.xmapping;
    bool ours = change.count == 1 && touched_.count(static_cast<KeyCode>(change.first_keycode));
    if (change.request == MappingKeyboard && !ours) keymap_.reset();
  }
}

void ScratchKeymap::updateCachedRow(KeyCode code, const std::vector<KeySym>& row) {
  touched_.insert(code);
  if (keymap_ && row.size() == static_cast<std::size_t>(keymap_->perCode) && code >= keymap_->minCode &&
      code <= keymap_->maxCode)
    std::copy(row.begin(), row.end(), keymap_->syms.begin() + (code - keymap_->minCode) * keymap_->perCode);
  else
    keymap_.reset();
}

KeyCode ScratchKeymap::keycodeFor(Display* display, KeySym sym) {
  {
    std::lock_guard lock(mutex_);
    const Snapshot& keymap = snapshot(display);
    if (keymap.perCode <= 0) return 0;
    for (int code = keymap.minCode; code <= keymap.maxCode; ++code)
      if (keymap.row(code)[0] == sym) return static_cast<KeyCode>(code);
  }
  KeySym one[1] = {sym};
  KeyCode bound = 0;
  bindEach(display, one, [&](KeyCode code, std::size_t) { bound = code; });
  return bound;
}

std::optional<KeyCode> ScratchKeymap::chooseKeycode(const Snapshot& keymap,
                                                    const std::set<KeyCode>& usedNow) {
  // A keycode nobody uses first; then ours, the one let go longest ago first,
  // those of this very character last.
  std::optional<KeyCode> best;
  std::optional<Clock::time_point> bestReleased;
  bool bestUsedNow = true;
  for (int code = keymap.minCode; code <= keymap.maxCode; ++code) {
    auto key = static_cast<KeyCode>(code);
    if (held_.count(key) || givingBack_.count(key)) continue;
    auto ours = borrowed_.find(key);
    if (ours == borrowed_.end()) {
      if (isEmpty(keymap.row(code), keymap.perCode)) return key;
      continue;
    }
    bool used = usedNow.count(key) > 0;
    auto released = ours->second.releasedAt;
    if (!best || (bestUsedNow && !used) || (bestUsedNow == used && released < bestReleased)) {
      best = key;
      bestReleased = released;
      bestUsedNow = used;
    }
  }
  if (best) return best;
  // A keymap without a single free keycode: lend out the last one, which on
  // every layout we know of is not on the keyboard.
  auto last = static_cast<KeyCode>(keymap.maxCode);
  if (keymap.maxCode >= keymap.minCode && !held_.count(last) && !givingBack_.count(last)) return last;
  return std::nullopt;
}

void ScratchKeymap::bindEach(Display* display, std::span<const KeySym> syms,
                             const std::function<void(KeyCode code, std::size_t index)>& use) {
  std::set<KeyCode> usedNow;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    KeyCode code = 0;
    {
      std::unique_lock lock(mutex_);
      const Snapshot* keymap = &snapshot(display);
      // A row of our binding needs two columns; a server with fewer is not
      // one we can type on this way.
      if (keymap->perCode < 2) return;
      // A keycode of ours that still types this keysym needs no new binding:
      // in running text most letters come again within the grace period.
      std::optional<KeyCode> chosen;
      for (auto& [ours, borrowed] : borrowed_) {
        const KeySym* row = keymap->row(ours);
        if (!held_.count(ours) && row[0] == syms[i] && row[1] == syms[i]) {
          chosen = ours;
          break;
        }
      }
      if (chosen) {
        code = *chosen;
        borrowed_[code].releasedAt = lastActivity_ = Clock::now();
        usedNow.insert(code);
        lock.unlock();
        use(code, i);
        continue;
      }
      chosen = chooseKeycode(*keymap, usedNow);
      if (!chosen) return;
      code = *chosen;
      if (usedNow.count(code)) {
        lock.unlock();
        XSync(display, False);
        std::this_thread::sleep_for(kRebindPause);
        lock.lock();
        keymap = &snapshot(display);
      }
      auto& borrowed = borrowed_[code];
      if (borrowed.original.empty()) {
        const KeySym* row = keymap->row(code);
        borrowed.original.assign(row, row + keymap->perCode);
      }
      // The keysym at both levels: a lone letter would otherwise be read as
      // its lower-case form without Shift and its upper-case form with it.
      std::vector<KeySym> both(static_cast<std::size_t>(keymap->perCode), NoSymbol);
      both[0] = both[1] = syms[i];
      XChangeKeyboardMapping(display, code, static_cast<int>(both.size()), both.data(), 1);
      updateCachedRow(code, both);
      borrowed.releasedAt = lastActivity_ = Clock::now();
      usedNow.insert(code);
      if (!giver_.joinable()) giver_ = std::thread(&ScratchKeymap::giveBackLoop, this);
      if (giverIdle_) wake_.notify_one();
    }
    use(code, i);
  }
}

void ScratchKeymap::hold(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.insert(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.releasedAt.reset();
}

void ScratchKeymap::release(KeyCode code) {
  std::lock_guard lock(mutex_);
  held_.erase(code);
  lastActivity_ = Clock::now();
  if (auto ours = borrowed_.find(code); ours != borrowed_.end()) ours->second.releasedAt = lastActivity_;
  if (giverIdle_) wake_.notify_one();
}

void ScratchKeymap::giveBackLoop() {
  // The thread's own connection, kept for the life of the process (or of the
  // server): the request thread's connection is the request thread's alone.
  Display* own = nullptr;
  bool ownBroken = false;
  unsigned ownGeneration = 0;
  std::string ownName;
  std::unique_lock lock(mutex_);
  for (;;) {
    bool returnable = std::any_of(borrowed_.begin(), borrowed_.end(),
                                  [&](const auto& entry) { return !held_.count(entry.first); });
    if (!stopping_ && !returnable) {
      giverIdle_ = true;
      wake_.wait(lock);
      giverIdle_ = false;
      continue;
    }
    auto quietUntil = lastActivity_ + kGrace;
    if (!stopping_ && Clock::now() < quietUntil) {
      wake_.wait_until(lock, quietUntil);
      continue;
    }
    // Keys have been still for the grace period: everything not held goes
    // back, and until it is back nobody binds those keycodes.
    std::vector<std::pair<KeyCode, std::vector<KeySym>>> due;
    for (auto it = borrowed_.begin(); it != borrowed_.end();) {
      if (held_.count(it->first)) {
        ++it;
        continue;
      }
      due.emplace_back(it->first, it->second.original);
      givingBack_.insert(it->first);
      it = borrowed_.erase(it);
    }
    unsigned generation = generation_;
    std::string name = displayName_;
    bool stopping = stopping_;
    if (stopping && due.empty()) break;
    lock.unlock();

    if (own && (ownBroken || ownGeneration != generation || ownName != name)) {
      // A dead connection is not closed: closing it would talk to a server
      // that is gone.
      if (!ownBroken) XCloseDisplay(own);
      own = nullptr;
    }
    if (!own && !name.empty()) {
      own = XOpenDisplay(name.c_str());
      ownBroken = false;
      ownGeneration = generation;
      ownName = name;
      if (own) XSetIOErrorExitHandler(own, noteBroken, &ownBroken);
    }
    // Without a connection the server is gone, and its keymap with it; and
    // what was borrowed from a server that has since been replaced is not
    // given to its successor.
    bool sameServer;
    {
      std::lock_guard check(mutex_);
      sameServer = generation == generation_;
    }
    if (own && !ownBroken && sameServer) {
      for (auto& [code, original] : due)
        XChangeKeyboardMapping(own, code, static_cast<int>(original.size()), original.data(), 1);
      // Applied before the keycodes can be bound again.
      XSync(own, False);
      XEvent event;
      while (XCheckTypedEvent(own, MappingNotify, &event)) {
      }
    }

    lock.lock();
    for (auto& [code, original] : due) {
      givingBack_.erase(code);
      if (generation == generation_) updateCachedRow(code, original);
    }
    if (stopping) break;
  }
  lock.unlock();
  if (own && !ownBroken) XCloseDisplay(own);
}

}  // namespace tapwright::x11
