// Running apps, the window list, activation, the permission probes and the
// process-level operations.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screens.h"

namespace tapwright {

std::unique_ptr<Platform> createPlatform() { return std::make_unique<x11::X11Platform>(); }

namespace x11 {
namespace {

constexpr int kOverrideRedirectLayer = 101;  // above normal windows, like a Mac pop-up menu

bool hasProperty(Display* display, Window window, Atom property) {
  int count = 0;
  Atom* properties = XListProperties(display, window, &count);
  bool found = properties && std::find(properties, properties + count, property) != properties + count;
  if (properties) XFree(properties);
  return found;
}

// The window that carries the client's properties: the top-level itself when
// no window manager reparents it, else the first descendant that has WM_CLASS.
Window clientWindow(Display* display, Window window, Atom wmClass, int depth = 0) {
  if (hasProperty(display, window, wmClass)) return window;
  if (depth >= 3) return None;
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = count; i-- > 0 && found == None;)
      found = clientWindow(display, children[i], wmClass, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

X11Platform::X11Platform() = default;
X11Platform::~X11Platform() = default;

void X11Platform::becomeBackgroundApplication() {
  // An X client without windows shows up nowhere; there is nothing to set.
}

void X11Platform::startThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

void X11Platform::runMainLoop() {
  // Nothing on Linux needs the main thread; it waits for the process to end.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

std::vector<TopLevel> X11Platform::topLevels(Display* display, bool viewableOnly) {
  std::vector<TopLevel> result;
  Atom wmClass = XInternAtom(display, "WM_CLASS", False);
  for (const PlacedScreen& screen : placedScreens(display)) {
    Window root = screen.root, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, screen.root, &root, &parent, &children, &count)) continue;
    // XQueryTree lists children bottom to top; the platform's order is front-most first.
    for (unsigned int i = count; i-- > 0;) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;  // gone meanwhile
      if (viewableOnly && attributes.map_state != IsViewable) continue;
      Window client = clientWindow(display, children[i], wmClass);
      if (client == None && attributes.override_redirect) client = children[i];
      if (client == None) continue;
      // A frame can stay mapped around a client that has been withdrawn; what
      // would then be seen (and receive the events) is not the app's window.
      bool viewable = attributes.map_state == IsViewable;
      if (viewable && client != children[i]) {
        XWindowAttributes clientAttributes{};
        viewable = XGetWindowAttributes(display, client, &clientAttributes) &&
                   clientAttributes.map_state == IsViewable;
      }
      if (viewableOnly && !viewable) continue;
      result.push_back(TopLevel{client, attributes.override_redirect != 0, viewable, screen.root, screen.x});
    }
    if (children) XFree(children);
  }
  return result;
}

std::vector<RunningApp> X11Platform::runningApplications(const std::string& bundleId) {
  std::vector<RunningApp> apps;
  Display* display = connection_.display();
  if (!display) return apps;
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  // An app whose windows are all unmapped still runs, but it comes after every
  // instance that shows a window: a withdrawn instance stacked above a visible
  // one must not hide it.
  std::vector<TopLevel> tops = topLevels(display, false);
  std::stable_partition(tops.begin(), tops.end(), [](const TopLevel& top) { return top.viewable; });
  for (const TopLevel& top : tops) {
    if (windowClass(display, top.client) != bundleId) continue;
    auto pid = cardinalProperty(display, top.client, pidAtom);
    if (pid.empty()) continue;
    auto id = static_cast<std::int32_t>(pid.front());
    bool seen =
        std::any_of(apps.begin(), apps.end(), [&](const RunningApp& a) { return a.processIdentifier == id; });
    if (!seen) apps.push_back(RunningApp{id});
  }
  connection_.takeErrors();
  return apps;
}

void X11Platform::activate(const RunningApp& app) {
  Display* display = connection_.display();
  if (!display) return;
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Window target = None, root = None;
  for (const TopLevel& top : topLevels(display, true)) {
    auto pid = cardinalProperty(display, top.client, pidAtom);
    if (!top.overrideRedirect && !pid.empty() &&
        static_cast<std::int32_t>(pid.front()) == app.processIdentifier) {
      target = top.client;
      root = top.root;
      break;
    }
  }
  if (target == None) return;
  // The window manager of the window's own screen is the one to ask.
  Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  auto supportedAtoms = cardinalProperty(display, root, supported);
  if (std::find(supportedAtoms.begin(), supportedAtoms.end(), activeWindow) != supportedAtoms.end()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = activeWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source indication: a pager, i.e. on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    // No window manager to ask: raise the window and give it the focus ourselves.
    XRaiseWindow(display, target);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
  }
  XFlush(display);
  connection_.takeErrors();
}

void X11Platform::activateByOpening(const RunningApp& app, std::chrono::nanoseconds) {
  // Opening a desktop entry starts another process; the running app is
  // brought forward by asking again (raise and focus), which answers at once.
  activate(app);
}

std::optional<std::uint32_t> X11Platform::windowNumberAt(Point at) {
  Display* display = connection_.display();
  if (!display) return std::nullopt;
  auto screens = placedScreens(display);
  if (screens.empty()) return std::nullopt;
  int x = screenCoordinate(at.x), y = screenCoordinate(at.y);
  const PlacedScreen& screen = screenAt(screens, x);
  // The server's own answer: the top-most mapped child of the root that holds
  // the point (its frame, an override-redirect pop-up, an input-only window),
  // the same search a button press takes.
  int childX = 0, childY = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, screen.root, screen.root, x - screen.x, y, &childX, &childY, &child) ||
      child == None) {
    connection_.takeErrors();
    return std::nullopt;
  }
  Atom wmClass = XInternAtom(display, "WM_CLASS", False);
  Window client = clientWindow(display, child, wmClass);
  connection_.takeErrors();
  return static_cast<std::uint32_t>(client != None ? client : child);
}

namespace {

// Whether any button of any master pointer is down. With the X Input
// extension a display may have several pointers, each with its own buttons
// (a second mouse made a pointer of its own); the core request sees only the
// client's own one.
std::optional<bool> anyMasterPointerButtonDown(Display* display) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  int major = 2, minor = 0;
  if (XIQueryVersion(display, &major, &minor) != Success) return std::nullopt;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
  if (!devices) return std::nullopt;
  bool down = false;
  for (int i = 0; i < count && !down; ++i) {
    if (devices[i].use != XIMasterPointer) continue;
    Window root = None, child = None;
    double rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    if (!XIQueryPointer(display, devices[i].deviceid, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                        &windowX, &windowY, &buttons, &modifiers, &group))
      continue;
    for (int byte = 0; byte < buttons.mask_len && !down; ++byte) down = buttons.mask[byte] != 0;
    XFree(buttons.mask);
  }
  XIFreeDeviceInfo(devices);
  return down;
}

}  // namespace

bool X11Platform::anyMouseButtonDown() {
  Display* display = connection_.display();
  if (!display) return false;
  auto down = anyMasterPointerButtonDown(display);
  connection_.takeErrors();
  if (down) return *down;
  Window root = None, child = None;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int mask = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
  return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

std::optional<RunningApp> appWithFocus(Display* display) {
  Window focus = None;
  int revertTo = 0;
  XGetInputFocus(display, &focus, &revertTo);
  // PointerRoot sends keys to whatever lies under the pointer: no app has them.
  if (focus == None || focus == PointerRoot) return std::nullopt;
  Window root = DefaultRootWindow(display);
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom wmClass = XInternAtom(display, "WM_CLASS", False);
  // The focus is the app's window or lies inside it: walk up to the window
  // that carries the app's properties; a focused frame holds it below.
  for (Window window = focus; window != None && window != root;) {
    Window client = hasProperty(display, window, wmClass) ? window : None;
    Window parentRoot = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    bool queried = XQueryTree(display, window, &parentRoot, &parent, &children, &count);
    if (children) XFree(children);
    if (client == None && queried && parent == root) client = clientWindow(display, window, wmClass);
    if (client != None) {
      auto pid = cardinalProperty(display, client, pidAtom);
      if (pid.empty()) return std::nullopt;
      return RunningApp{static_cast<std::int32_t>(pid.front())};
    }
    window = queried ? parent : None;
  }
  return std::nullopt;
}

std::optional<RunningApp> X11Platform::frontmostApplication() {
  Display* display = connection_.display();
  if (!display) return std::nullopt;
  auto front = appWithFocus(display);
  connection_.takeErrors();
  return front;
}

std::optional<std::vector<WindowEntry>> X11Platform::windowList() {
  Display* display = connection_.display();
  if (!display) return std::nullopt;
  std::vector<WindowEntry> entries;
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom desktopType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  for (const TopLevel& top : topLevels(display, true)) {
    auto types = cardinalProperty(display, top.client, typeAtom);
    if (std::find(types.begin(), types.end(), desktopType) != types.end()) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, top.client, &attributes)) continue;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, top.client, top.root, 0, 0, &x, &y, &child)) continue;
    x += top.screenX;
    WindowEntry entry;
    auto pid = cardinalProperty(display, top.client, pidAtom);
    if (!pid.empty()) entry.ownerPid = static_cast<std::int64_t>(pid.front());
    entry.layer = std::int64_t{top.overrideRedirect ? kOverrideRedirectLayer : 0};
    entry.bounds = Rect{double(x), double(y), double(attributes.width), double(attributes.height)};
    entry.windowNumber = static_cast<std::int64_t>(top.client);
    entries.push_back(std::move(entry));
  }
  connection_.takeErrors();
  return entries;
}

bool X11Platform::preflightScreenCaptureAccess() { return connection_.display() != nullptr; }

bool X11Platform::requestScreenCaptureAccess() {
  // X11 has no permission to ask for: being able to talk to the server is it.
  return preflightScreenCaptureAccess();
}

bool X11Platform::isProcessTrusted() {
  Display* display = connection_.display();
  if (!display) return false;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

bool X11Platform::isProcessTrustedWithPrompt() { return isProcessTrusted(); }

}  // namespace x11
}  // namespace tapwright
