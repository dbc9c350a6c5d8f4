#include "platform/x11/x11_keymap.h"

#include <time.h>

#include <algorithm>

namespace tapwright::x11 {
namespace {

// How long a receiver gets to read a binding before the same keycode is bound
// again within one character (only a character with more code points than
// there are unused keycodes needs it).
constexpr long kRebindPauseNanoseconds = 5'000'000;

// Key events closer together than this belong to one burst (a typed text, a
// key's down and up) and share one reading of the keymap.
constexpr auto kKeymapReuse = std::chrono::milliseconds(100);

bool isEmpty(const KeySym* row, int perCode) {
  return std::all_of(row, row + perCode, [](KeySym s) { return s == NoSymbol; });
}

}  // namespace

const ScratchKeymap::Snapshot& ScratchKeymap::snapshot(Display* display) {
  noteMappingChanges(display);
  auto now = std::chrono::steady_clock::now();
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

void ScratchKeymap::setRow(Display* display, KeyCode code, const std::vector<KeySym>& row) {
  XChangeKeyboardMapping(display, code, static_cast<int>(row.size()), const_cast<KeySym*>(row.data()), 1);
  touched_.insert(code);
  if (keymap_ && row.size() == static_cast<std::size_t>(keymap_->perCode))
    std::copy(row.begin(), row.end(), keymap_->syms.begin() + (code - keymap_->minCode) * keymap_->perCode);
  else
    keymap_.reset();
}

KeyCode ScratchKeymap::keycodeFor(Display* display, KeySym sym) {
  const Snapshot& keymap = snapshot(display);
  if (keymap.perCode <= 0) return 0;
  for (int code = keymap.minCode; code <= keymap.maxCode; ++code)
    if (keymap.row(code)[0] == sym) return static_cast<KeyCode>(code);
  KeySym one[1] = {sym};
  KeyCode bound = 0;
  bindEach(display, one, [&](KeyCode code, std::size_t) { bound = code; });
  return bound;
}

void ScratchKeymap::bindEach(Display* display, std::span<const KeySym> syms,
                             const std::function<void(KeyCode code, std::size_t index)>& use) {
  if (syms.empty()) return;
  const Snapshot& keymap = snapshot(display);
  // A row of our binding needs two columns; a server with fewer is not one
  // we can type on this way.
  if (keymap.perCode < 2) return;
  // Unused keycodes, and ours that nobody holds.
  std::vector<KeyCode> pool;
  for (int code = keymap.minCode; code <= keymap.maxCode; ++code) {
    auto key = static_cast<KeyCode>(code);
    if (held_.count(key)) continue;
    if (borrowed_.count(key) || isEmpty(keymap.row(code), keymap.perCode)) pool.push_back(key);
  }
  // A keymap without a single free keycode: lend out the last one, which on
  // every layout we know of is not on the keyboard.
  if (pool.empty() && !held_.count(static_cast<KeyCode>(keymap.maxCode))) pool.push_back(static_cast<KeyCode>(keymap.maxCode));
  if (pool.empty()) return;

  std::set<KeyCode> usedNow;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    KeyCode code = pool[rotor_++ % pool.size()];
    if (usedNow.count(code)) {
      XSync(display, False);
      timespec pause{0, kRebindPauseNanoseconds};
      while (nanosleep(&pause, &pause) != 0) {
      }
    }
    if (!borrowed_.count(code)) {
      const KeySym* row = keymap.row(code);
      borrowed_[code] = std::vector<KeySym>(row, row + keymap.perCode);
    }
    // The keysym at both levels: a lone letter would otherwise be read as its
    // lower-case form without Shift and its upper-case form with it.
    std::vector<KeySym> both(static_cast<std::size_t>(keymap.perCode), NoSymbol);
    both[0] = both[1] = syms[i];
    setRow(display, code, both);
    usedNow.insert(code);
    use(code, i);
  }
}

bool ScratchKeymap::canRestore() const {
  return std::any_of(borrowed_.begin(), borrowed_.end(), [&](const auto& entry) { return !held_.count(entry.first); });
}

void ScratchKeymap::restore(Display* display) {
  for (auto it = borrowed_.begin(); it != borrowed_.end();) {
    if (held_.count(it->first)) {
      ++it;
      continue;
    }
    setRow(display, it->first, it->second);
    it = borrowed_.erase(it);
  }
  noteMappingChanges(display);
}

void ScratchKeymap::forget() {
  keymap_.reset();
  borrowed_.clear();
  held_.clear();
  touched_.clear();
}

void ScratchKeymap::noteMappingChanges(Display* display) {
  XEvent event;
  while (XCheckTypedEvent(display, MappingNotify, &event)) {
    const XMappingEvent& change = event.xmapping;
    if (change.request != MappingKeyboard) continue;
    bool ours = change.count == 1 && touched_.count(static_cast<KeyCode>(change.first_keycode));
    if (!ours) keymap_.reset();
  }
}

}  // namespace tapwright::x11
