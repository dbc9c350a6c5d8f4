#include "platform/x11/x11_key_records.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace tapwright::x11 {
namespace {

constexpr const char* kPrefix = "_TAPWRIGHT_KEYBOARD_";
enum Kind : unsigned long { kBorrowed = 1, kHeld = 2, kLocks = 3, kGroup = 4, kShiftLocked = 5 };

// A process number means something only on its own host: the host is kept
// as a hash of its name.
unsigned long hostHash() {
  static const unsigned long hash = [] {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::uint32_t h = 2166136261u;
    for (const char* c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    return static_cast<unsigned long>(h);
  }();
  return hash;
}

std::vector<unsigned long> encode(const KeyboardRecord& record) {
  std::vector<unsigned long> items{hostHash()};
  auto add = [&](Kind kind, unsigned long a, unsigned long b) { items.insert(items.end(), {kind, a, b}); };
  for (auto [code, sym] : record.borrowed) add(kBorrowed, code, sym);
  for (KeyCode code : record.held) add(kHeld, code, 0);
  if (record.locks) add(kLocks, record.locks, 0);
  if (record.group) add(kGroup, static_cast<unsigned long>(*record.group), 0);
  if (record.shiftLocked) add(kShiftLocked, 0, 0);
  return items;
}

KeyboardRecord decode(const std::vector<unsigned long>& items) {
  KeyboardRecord record;
  for (std::size_t i = 1; i + 3 <= items.size(); i += 3) {
    unsigned long a = items[i + 1], b = items[i + 2];
    switch (items[i]) {
      case kBorrowed:
        if (a <= 255) record.borrowed.emplace_back(static_cast<KeyCode>(a), static_cast<KeySym>(b));
        break;
      case kHeld:
        if (a <= 255) record.held.push_back(static_cast<KeyCode>(a));
        break;
      case kLocks:
        record.locks = static_cast<unsigned int>(a & 0xFF);
        break;
      case kGroup:
        record.group = static_cast<int>(a & 3);
        break;
      case kShiftLocked:
        record.shiftLocked = true;
        break;
      default:
        break;
    }
  }
  return record;
}

std::vector<unsigned long> readItems(Display* display, Window root, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, root, property, 0, 4096, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return items;
}

// Gone, or a zombie whose parent has not collected it yet: either way it
// will never give anything back itself.
bool processGone(long pid) {
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

bool isOurBinding(const KeySym* row, int perCode, KeySym sym) {
  if (!row || perCode < 2 || row[0] != sym || row[1] != sym) return false;
  // The server's core view of an XKB key may repeat the first group's
  // keysyms in the columns of the second.
  for (int i = 2; i < perCode; ++i)
    if (row[i] != NoSymbol && row[i] != sym) return false;
  return true;
}

void writeOwnRecord(Display* display, const KeyboardRecord& record) {
  std::string name = kPrefix + std::to_string(getpid());
  Atom property = XInternAtom(display, name.c_str(), False);
  Window root = DefaultRootWindow(display);
  if (record.empty()) {
    XDeleteProperty(display, root, property);
    return;
  }
  std::vector<unsigned long> items = encode(record);
  XChangeProperty(display, root, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

void giveBackRecord(Display* display, const KeyboardRecord& record) {
  for (KeyCode code : record.held) XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (record.shiftLocked) XkbLockModifiers(display, XkbUseCoreKbd, ShiftMask, 0);
  if (record.locks) XkbLockModifiers(display, XkbUseCoreKbd, record.locks, record.locks);
  if (record.group) XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(*record.group));
  for (auto [code, sym] : record.borrowed) {
    int perCode = 0;
    KeySym* row = XGetKeyboardMapping(display, code, 1, &perCode);
    bool ours = isOurBinding(row, perCode, sym);
    if (row) XFree(row);
    if (!ours || perCode <= 0) continue;
    std::vector<KeySym> empty(static_cast<std::size_t>(perCode), NoSymbol);
    XChangeKeyboardMapping(display, code, perCode, empty.data(), 1);
  }
}

std::set<KeyCode> keycodesOfOtherHelpers(Display* display, bool repair) {
  std::set<KeyCode> taken;
  Window root = DefaultRootWindow(display);
  int count = 0;
  Atom* properties = XListProperties(display, root, &count);
  if (!properties) return taken;
  std::string ownName = kPrefix + std::to_string(getpid());
  std::size_t prefixLength = std::strlen(kPrefix);
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, properties[i]);
    if (!name) continue;
    std::string text = name;
    XFree(name);
    if (text.compare(0, prefixLength, kPrefix) != 0 || text == ownName) continue;
    long pid = std::strtol(text.c_str() + prefixLength, nullptr, 10);
    std::vector<unsigned long> items = readItems(display, root, properties[i]);
    KeyboardRecord record = decode(items);
    bool sameHost = !items.empty() && items.front() == hostHash();
    if (repair && sameHost && processGone(pid)) {
      giveBackRecord(display, record);
      XDeleteProperty(display, root, properties[i]);
      continue;
    }
    for (auto [code, sym] : record.borrowed) taken.insert(code);
  }
  XFree(properties);
  return taken;
}

}  // namespace tapwright::x11
