// Synthetic input through XTest, the cursor, and the waits between events.
//
// An event object only records what to send; postEvent sends it. Points are
// root-window coordinates already (the window frames come from the same
// space). Keys are sent by keysym: the Mac key codes of the named keys become
// the keys that type 1, 2, 3, Return and BackSpace, the Command flag becomes
// Super held around the key, and text goes code point by code point on the
// layout's own keys where it has them, else through borrowed keycodes
// (x11_keymap.h), so it arrives whatever the layout. The user's lock and held
// modifiers are taken away for the length of each key, so that they change
// nothing.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screens.h"

namespace tapwright::x11 {
namespace {

class X11EventSource : public EventSource {};

class X11Event : public Event {
 public:
  enum class Kind { Mouse, Key, Cursor };
  X11Event(Kind kind, Display* display) : kind(kind), display(display) {}
  Kind kind;
  // The connection the event was made on: posting right after creating needs
  // no second check that the server is still there.
  Display* display;
  MouseEventType mouseType = MouseEventType::MouseMoved;
  Point at;
  std::uint16_t virtualKey = 0;
  bool keyDown = false;
  std::uint64_t flags = 0;
  bool flagsSet = false;  // flags given explicitly, none included
  std::u16string text;
  // A key-down for this app only (postKeyDownTo), and whether it was held back.
  std::optional<std::int32_t> onlyTo;
  bool withheld = false;
};

timespec monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

timespec plusNanoseconds(timespec t, long long nanoseconds) {
  long long total = static_cast<long long>(t.tv_nsec) + nanoseconds;
  t.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  t.tv_nsec = static_cast<long>(total % 1'000'000'000);
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1'000'000'000;
    t.tv_sec -= 1;
  }
  return t;
}

// Linux lets each sleep run up to 50 µs late by default so that wake-ups can
// be batched; over the many short waits of a swipe or a typed text that adds
// up. Input waits are the product's timing, so this thread asks for 1 µs.
void tightenTimerSlack() {
  thread_local bool done = false;
  if (done) return;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  done = true;
}

void sleepUntil(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

// What one key took from the user's keyboard state, given back after its key-up.
struct TakenState {
  bool active = false;
  unsigned int locks = 0;    // the user's locked modifiers (Caps Lock, Num Lock...)
  std::optional<int> group;  // the user's locked layout group, when not the first
  bool shiftLocked = false;  // Shift locked by us for a second-level keysym
};

// What the keyboard side remembers between events.
struct KeyboardInput {
  Display* display = nullptr;  // the connection the state below belongs to
  ScratchKeymap keymap;
  std::optional<KeyCode> super;               // the Super key we hold down
  std::optional<KeyCode> textKey;             // the last code point of a character, down
  std::map<std::uint16_t, KeyCode> keysDown;  // named keys down, by Mac key code
  TakenState taken;
  // The user's keyboard state as last read, and when it was last relied on:
  // within a burst of keys it is reused rather than asked for each key (a
  // round trip each); every key puts back what it took, so it stays true.
  std::optional<XkbStateRec> userState;
  std::chrono::steady_clock::time_point userStateUsed;
  // While a key-down for one app only is posted: that app. Its presses go out
  // only while the keyboard leads there.
  std::optional<std::int32_t> target;
  // The focus window last found to be the target's, so that the next look
  // needs no walk up the window tree while the focus stays there.
  Window targetFocus = None;
  std::int32_t targetFocusOf = 0;

  // After the server went away and came back, the old state means nothing.
  void attach(Display* to) {
    keymap.attach(to);
    if (display == to) return;
    super.reset();
    textKey.reset();
    keysDown.clear();
    taken = {};
    userState.reset();
    targetFocus = None;
    display = to;
  }
};

struct X11Platform::InputState {
  KeyboardInput keyboard;
};

namespace {

// Where the pointer is: its screen, and its place in the shared space of all
// screens (x11_screens.h); none when the server does not say.
struct PointerPlace {
  const PlacedScreen* screen = nullptr;
  int x = 0;
  int y = 0;
};

std::optional<PointerPlace> pointerPlace(Display* display, const std::vector<PlacedScreen>& screens) {
  Window root = None, child = None;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  // False only says that the pointer is on another screen than the default
  // one; the root it is on and its place there are given all the same.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                &mask);
  const PlacedScreen* screen = screenOfRoot(screens, root);
  if (!screen) return std::nullopt;
  return PointerPlace{screen, screen->x + rootX, rootY};
}

// Moves the pointer to a point of the shared space.
void movePointer(Display* display, const std::vector<PlacedScreen>& screens, int x, int y,
                 const std::optional<PointerPlace>& pointer) {
  const PlacedScreen& screen = screenAt(screens, x);
  // An XTest motion stays on the screen the pointer is on, whatever screen
  // it names; another screen is reached by warping there.
  if (screens.size() == 1 || (pointer && pointer->screen == &screen)) {
    XTestFakeMotionEvent(display, screen.number, x - screen.x, y, CurrentTime);
  } else {
    XWarpPointer(display, None, screen.root, 0, 0, 0, 0, x - screen.x, y);
  }
}

// A keyboard grab of our own on the root window, let go at once: the
// protocol has no question for "who grabbed the keyboard", but this answers
// AlreadyGrabbed while another client holds it (and GrabFrozen while
// another's grab keeps it frozen). On the root window, so that no app's
// window is needed or disturbed beyond the focus events of a grab.
bool grabbedElsewhere(Display* display) {
  int status =
      XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  return status == AlreadyGrabbed || status == GrabFrozen;
}

// Whether a key pressed now reaches the target app: nobody else grabbed the
// keyboard and the focus lies in the target's window. Asked under a server
// grab, where another helper's test grab is never half done.
bool keysReachTarget(Display* display, KeyboardInput& input) {
  if (grabbedElsewhere(display)) return false;
  Window focus = None;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  if (focus != None && focus == input.targetFocus && input.targetFocusOf == *input.target) return true;
  auto app = appWithFocus(display);
  if (!app || app->processIdentifier != *input.target) return false;
  input.targetFocus = focus;
  input.targetFocusOf = *input.target;
  return true;
}

// Presses a key; for a target app only if it reaches that app. The look and
// the press are one step under a server grab: no other client's request (a
// window manager giving a window it just mapped the focus, a menu's grab)
// can come between them, and XTest input is handled with its request, so the
// key has reached its window when the server is let go.
bool pressKeycode(Display* display, KeyboardInput& input, KeyCode code) {
  if (!input.target) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    return true;
  }
  XGrabServer(display);
  bool reaches = keysReachTarget(display, input);
  if (reaches) XTestFakeKeyEvent(display, code, True, CurrentTime);
  XUngrabServer(display);
  XFlush(display);
  return reaches;
}

// False when Super was to go down and was held back.
bool setSuper(Display* display, KeyboardInput& input, bool down) {
  if (down && !input.super) {
    KeyCode code = input.keymap.keycodeFor(display, XK_Super_L);
    if (code == 0) return true;
    // On record before it goes down: a crash leaves it for the next helper
    // to let go.
    input.keymap.hold(code);
    if (!pressKeycode(display, input, code)) {
      input.keymap.release(code);
      return false;
    }
    input.super = code;
  } else if (!down && input.super) {
    XTestFakeKeyEvent(display, *input.super, False, CurrentTime);
    input.keymap.release(*input.super);
    input.super.reset();
  }
  return true;
}

// Keys closer together than this share one reading of the user's keyboard state.
constexpr auto kUserStateReuse = std::chrono::milliseconds(100);

bool isOurs(const KeyboardInput& input, KeyCode code) {
  if (input.super == code || input.textKey == code) return true;
  return std::any_of(input.keysDown.begin(), input.keysDown.end(),
                     [&](const auto& down) { return down.second == code; });
}

// Lets go of the modifier keys the user holds (not ours); they are not
// pressed again: a key released by hand meanwhile would stay down.
void letGoOfHeldModifiers(Display* display, const KeyboardInput& input) {
  char down[32] = {};
  XQueryKeymap(display, down);
  if (XModifierKeymap* modifiers = XGetModifierMapping(display)) {
    for (int i = 0; i < 8 * modifiers->max_keypermod; ++i) {
      KeyCode code = modifiers->modifiermap[i];
      if (code && (down[code / 8] & (1 << (code % 8))) && !isOurs(input, code))
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFreeModifiermap(modifiers);
  }
}

// A press must carry no modifier the user holds (Shift-click, Control-click
// mean something else to the window): held modifier keys are let go before
// the gesture's first event and its press. Latched modifiers, which would
// apply to the press too, are dropped.
void dropUserModifiersForPointer(Display* display, const KeyboardInput& input) {
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
  if (state.latched_mods) XkbLatchModifiers(display, XkbUseCoreKbd, state.latched_mods, 0);
  if (state.base_mods) letGoOfHeldModifiers(display, input);
}

// Makes the modifiers of the coming key events exactly those we set: the
// user's locks and a second layout group are unlocked, latched modifiers
// dropped, and modifier keys the user holds let go (they are not pressed
// again: a key released by hand meanwhile would stay down). The events carry
// the state of the moment they were made, so a receiver that reads them late
// still sees them this way.
void takeUserModifiers(Display* display, KeyboardInput& input) {
  if (input.taken.active) return;
  auto now = std::chrono::steady_clock::now();
  if (!input.userState || now - input.userStateUsed > kUserStateReuse) {
    XkbStateRec read{};
    if (XkbGetState(display, XkbUseCoreKbd, &read) != Success) return;
    input.userState = read;
  }
  input.userStateUsed = now;
  XkbStateRec& state = *input.userState;
  TakenState taken;
  taken.active = true;
  taken.locks = state.locked_mods;
  if (state.locked_group) taken.group = state.locked_group;
  // On record before they change: a crash leaves them for the next helper to
  // put back.
  input.keymap.noteLocksTaken(taken.locks, taken.group, false);
  if (state.latched_mods) XkbLatchModifiers(display, XkbUseCoreKbd, state.latched_mods, 0);
  state.latched_mods = 0;  // gone for good
  if (state.locked_mods) XkbLockModifiers(display, XkbUseCoreKbd, state.locked_mods, 0);
  if (state.locked_group) XkbLockGroup(display, XkbUseCoreKbd, 0);
  if (state.base_mods) {
    letGoOfHeldModifiers(display, input);
    state.base_mods = 0;  // let go, and not pressed again
  }
  input.taken = taken;
}

void setShift(Display* display, KeyboardInput& input, bool shift) {
  if (shift == input.taken.shiftLocked) return;
  // Locking is on record before it happens; unlocking comes off after.
  if (shift) input.keymap.noteLocksTaken(input.taken.locks, input.taken.group, true);
  XkbLockModifiers(display, XkbUseCoreKbd, ShiftMask, shift ? ShiftMask : 0);
  input.taken.shiftLocked = shift;
  if (!shift) input.keymap.noteLocksTaken(input.taken.locks, input.taken.group, false);
}

void giveBackUserModifiers(Display* display, KeyboardInput& input) {
  if (!input.taken.active) return;
  setShift(display, input, false);
  if (input.taken.locks) XkbLockModifiers(display, XkbUseCoreKbd, input.taken.locks, input.taken.locks);
  if (input.taken.group) XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(*input.taken.group));
  input.taken = {};
  input.userStateUsed = std::chrono::steady_clock::now();
  input.keymap.noteLocksTaken(0, std::nullopt, false);
}

void letGoOfText(Display* display, KeyboardInput& input) {
  if (!input.textKey) return;
  XTestFakeKeyEvent(display, *input.textKey, False, CurrentTime);
  input.keymap.release(*input.textKey);
  input.textKey.reset();
}

// False when a key-down was held back; the code points before it went out.
bool postText(Display* display, KeyboardInput& input, const X11Event& event) {
  // The key-up of a character lets go of its last code point; a character
  // still down (its key-up never came) is let go before the next.
  letGoOfText(display, input);
  if (!event.keyDown) return true;
  takeUserModifiers(display, input);
  input.keymap.unpinAll();
  std::u32string codePoints = codePointsOf(event.text);
  for (std::size_t i = 0; i < codePoints.size(); ++i) {
    auto key = input.keymap.keyFor(display, keysymForCodePoint(codePoints[i]));
    if (!key) continue;
    setShift(display, input, key->shift);
    input.keymap.hold(key->code);
    if (!pressKeycode(display, input, key->code)) {
      input.keymap.release(key->code);
      return false;
    }
    if (i + 1 < codePoints.size()) {
      XTestFakeKeyEvent(display, key->code, False, CurrentTime);
      input.keymap.release(key->code);
    } else {
      // The last code point stays down until the character's key-up.
      input.textKey = key->code;
    }
  }
  return true;
}

// False when the key-down was held back.
bool postKey(Display* display, KeyboardInput& input, const X11Event& event) {
  if (event.keyDown) {
    auto sym = keysymForVirtualKey(event.virtualKey);
    if (!sym) return true;
    KeyCode code = input.keymap.keycodeFor(display, *sym);
    if (code == 0) return true;
    input.keymap.hold(code);
    if (!pressKeycode(display, input, code)) {
      input.keymap.release(code);
      return false;
    }
    input.keysDown[event.virtualKey] = code;
    return true;
  }
  KeyCode code = 0;
  if (auto down = input.keysDown.find(event.virtualKey); down != input.keysDown.end()) {
    code = down->second;
    input.keysDown.erase(down);
  } else if (auto sym = keysymForVirtualKey(event.virtualKey)) {
    code = input.keymap.keycodeFor(display, *sym);
  }
  if (code == 0) return true;
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  input.keymap.release(code);
  return true;
}

}  // namespace

std::unique_ptr<EventSource> X11Platform::createEventSource() { return std::make_unique<X11EventSource>(); }

std::unique_ptr<Event> X11Platform::createMouseEvent(EventSource*, MouseEventType type, Point at) {
  Display* display = connection_.displayUnchecked();
  if (!display) return nullptr;
  auto event = std::make_unique<X11Event>(X11Event::Kind::Mouse, display);
  event->mouseType = type;
  event->at = at;
  return event;
}

std::unique_ptr<Event> X11Platform::createKeyboardEvent(EventSource*, std::uint16_t virtualKey,
                                                        bool keyDown) {
  Display* display = connection_.displayUnchecked();
  if (!display) return nullptr;
  auto event = std::make_unique<X11Event>(X11Event::Kind::Key, display);
  event->virtualKey = virtualKey;
  event->keyDown = keyDown;
  return event;
}

void X11Platform::setFlags(Event& event, std::uint64_t flags) {
  auto& x11Event = static_cast<X11Event&>(event);
  x11Event.flags = flags;
  x11Event.flagsSet = true;
}

void X11Platform::setUnicodeString(Event& event, std::u16string_view text) {
  static_cast<X11Event&>(event).text = std::u16string(text);
}

namespace {
// finishInput may come from another thread (a signal) while a request posts.
std::mutex inputStateMutex;
}  // namespace

void X11Platform::postEvent(Event& base) {
  auto& event = static_cast<X11Event&>(base);
  Display* display = event.display;
  {
    std::lock_guard lock(inputStateMutex);
    if (!input_) input_ = std::make_shared<InputState>();
  }
  KeyboardInput& input = input_->keyboard;
  input.attach(display);
  switch (event.kind) {
    case X11Event::Kind::Mouse: {
      int x = screenCoordinate(event.at.x), y = screenCoordinate(event.at.y);
      bool button =
          event.mouseType == MouseEventType::LeftMouseDown || event.mouseType == MouseEventType::LeftMouseUp;
      // A button event happens where the pointer is, so the pointer goes to
      // the event's point first, but only when it is not there already: the
      // server reports even a motion that goes nowhere, and the window would
      // see a move the gesture never made.
      auto screens = placedScreens(display);
      if (screens.empty()) return;
      // One screen: a motion needs no look at the pointer first (a round trip
      // per step of a swipe).
      std::optional<PointerPlace> pointer;
      if (button || screens.size() > 1) pointer = pointerPlace(display, screens);
      bool startsPress = event.mouseType == MouseEventType::MouseMoved ||
                         event.mouseType == MouseEventType::LeftMouseDown;
      // Flags none, as every pointer event is made: nothing the user holds rides along.
      if (startsPress && event.flagsSet && event.flags == 0) dropUserModifiersForPointer(display, input);
      if (!button || !pointer || pointer->x != x || pointer->y != y)
        movePointer(display, screens, x, y, pointer);
      if (button)
        XTestFakeButtonEvent(display, 1, event.mouseType == MouseEventType::LeftMouseDown, CurrentTime);
      XFlush(display);
      return;
    }
    case X11Event::Kind::Key: {
      bool command = (event.flags & kEventFlagMaskCommand) != 0;
      input.target = event.onlyTo;
      bool posted = true;
      // Super goes down before a Command key and comes up after it.
      if (event.keyDown) {
        takeUserModifiers(display, input);
        posted = setSuper(display, input, command);
      }
      if (posted)
        posted = event.text.empty() ? postKey(display, input, event) : postText(display, input, event);
      input.target.reset();
      event.withheld = !posted;
      // A key-down held back leaves nothing down and nothing taken: no
      // key-up will come for it.
      if (!event.keyDown || !posted) {
        setSuper(display, input, false);
        giveBackUserModifiers(display, input);
      }
      XFlush(display);
      input.keymap.noteMappingChanges(display);
      return;
    }
    case X11Event::Kind::Cursor:
      return;  // only read, never posted
  }
}

bool X11Platform::postKeyDownTo(Event& base, std::int32_t processIdentifier) {
  auto& event = static_cast<X11Event&>(base);
  event.onlyTo = processIdentifier;
  event.withheld = false;
  postEvent(event);
  return !event.withheld;
}

std::unique_ptr<Event> X11Platform::createCursorEvent() {
  Display* display = connection_.displayUnchecked();
  if (!display) return nullptr;
  auto pointer = pointerPlace(display, placedScreens(display));
  if (!pointer) return nullptr;
  auto event = std::make_unique<X11Event>(X11Event::Kind::Cursor, display);
  event->at = Point{double(pointer->x), double(pointer->y)};
  return event;
}

Point X11Platform::eventLocation(Event& event) { return static_cast<X11Event&>(event).at; }

void X11Platform::warpCursor(Point to) {
  Display* display = connection_.displayUnchecked();
  if (!display) return;
  auto screens = placedScreens(display);
  if (screens.empty()) return;
  int x = screenCoordinate(to.x);
  const PlacedScreen& screen = screenAt(screens, x);
  XWarpPointer(display, None, screen.root, 0, 0, 0, 0, x - screen.x, screenCoordinate(to.y));
  XFlush(display);
}

namespace {
constexpr int kGrabTestAttempts = 4;
}  // namespace

bool X11Platform::keyboardHeldElsewhere() {
  Display* display = connection_.displayUnchecked();
  if (!display) return false;
  // Another helper's test grab lasts one round trip: a grab still there a
  // few milliseconds later is a real one.
  for (int attempt = 0;; ++attempt) {
    // With the server grabbed, no other client's request runs in between:
    // another helper's key (XTest input is handled with its request) can
    // never land in our test grab instead of its window.
    XGrabServer(display);
    bool grabbed = grabbedElsewhere(display);
    XUngrabServer(display);
    XFlush(display);
    if (!grabbed) return false;
    if (attempt == kGrabTestAttempts - 1) return true;
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

bool X11Platform::prepareText(std::u16string_view text) {
  Display* display = connection_.displayUnchecked();
  if (!display) return false;
  {
    std::lock_guard lock(inputStateMutex);
    if (!input_) input_ = std::make_shared<InputState>();
  }
  KeyboardInput& input = input_->keyboard;
  input.attach(display);
  std::vector<KeySym> syms;
  for (char32_t c : codePointsOf(text)) syms.push_back(keysymForCodePoint(c));
  return input.keymap.prepare(display, syms);
}

void X11Platform::finishInput() {
  std::shared_ptr<InputState> input;
  {
    std::lock_guard lock(inputStateMutex);
    input = input_;
  }
  // The process ends right after this: the server is waited for until it has
  // taken the last events on the request connection (a button let go, the
  // cursor put back). Merely flushed, they were seen lost with the closing
  // connection on a busy machine, leaving the button down.
  connection_.sync();
  if (input) input->keyboard.keymap.finish();
}

void X11Platform::sleepMicroseconds(std::uint32_t microseconds) {
  tightenTimerSlack();
  long long total = static_cast<long long>(microseconds) * 1000;
  timespec deadline = plusNanoseconds(monotonicNow(), total);
  sleepUntil(deadline);
}

void X11Platform::suspend(std::chrono::nanoseconds duration) {
  timespec wait{static_cast<time_t>(duration.count() / 1000000000),
                static_cast<long>(duration.count() % 1000000000)};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace tapwright::x11
