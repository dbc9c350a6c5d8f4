// Screens, shareable windows, still capture and PNG encoding.
//
// A window's own contents, even where other windows cover it, exist only while
// the window is redirected off screen (Composite): its pixels then live in a
// pixmap of its own. The backend redirects a window the first time it captures
// it (automatic redirection: the screen looks the same) and leaves it so for
// the life of the connection, so later captures read the pixmap at once.
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/image/bitmap.h"
#include "platform/image/jpeg_encoder.h"
#include "platform/image/png.h"
#include "platform/x11/x11_pixel_reader.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_screens.h"

namespace tapwright::x11 {

namespace {

constexpr const char* kNoServerMessage = "The X server is not reachable.";
// The largest capture made: 16384 x 16384 pixels, a gigabyte of pixels.
constexpr std::int64_t kMaxCaptureSide = 16384;
// After redirecting a window its app must repaint it (the server sends it an
// Expose). The capture waits for the first repaint, then for this long without
// further drawing (an app's drawing can reach the server in several bursts,
// further apart on a busy machine), and never longer than the limit in all.
constexpr auto kRepaintQuiet = std::chrono::milliseconds(100);
constexpr auto kRepaintLimit = std::chrono::milliseconds(1000);
constexpr auto kRepaintWithoutNotice = std::chrono::milliseconds(150);

using Clock = std::chrono::steady_clock;

// What the connection's server offers, learnt once per connection.
struct ServerFeatures {
  Display* display = nullptr;
  bool composite = false;  // with NameWindowPixmap (0.2 or later)
  bool damage = false;
  int damageEventBase = 0;
  bool randrMonitors = false;  // RandR 1.5
};

void probe(Display* display, ServerFeatures& state) {
  if (state.display == display) return;
  state = {};
  state.display = display;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XCompositeQueryExtension(display, &eventBase, &errorBase)) {
    major = 0;
    minor = 4;
    XCompositeQueryVersion(display, &major, &minor);
    state.composite = major > 0 || minor >= 2;
  }
  if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
    major = 5;
    minor = 0;
    XFixesQueryVersion(display, &major, &minor);
  }
  if (XDamageQueryExtension(display, &state.damageEventBase, &errorBase)) {
    major = 1;
    minor = 1;
    state.damage = XDamageQueryVersion(display, &major, &minor) != 0;
  }
  if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)) {
    state.randrMonitors = major > 1 || (major == 1 && minor >= 5);
  }
}

// The monitors of one X screen in the shared space of all screens (top-left
// origin), in RandR's order.
struct Monitor {
  Rect bounds;
  bool primary = false;
};

std::vector<Monitor> monitors(Display* display, const PlacedScreen& screen, bool useRandr) {
  std::vector<Monitor> result;
  if (useRandr) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, screen.root, True, &count);
    for (int i = 0; i < count; ++i) {
      result.push_back(Monitor{
          {double(screen.x + info[i].x), double(info[i].y), double(info[i].width), double(info[i].height)},
          info[i].primary != 0});
    }
    if (info) XRRFreeMonitors(info);
  }
  if (result.empty()) {
    result.push_back(Monitor{{double(screen.x), 0, double(screen.width), double(screen.height)}, true});
  }
  return result;
}

const Monitor& primaryOf(const std::vector<Monitor>& list) {
  for (const Monitor& monitor : list) {
    if (monitor.primary) return monitor;
  }
  return list.front();
}

// Root coordinates to a Mac-like screen space, y growing upward and flipped
// against the primary display's height, as the core flips it back: the
// primary monitor need not start at the top of the root window.
Screen toScreen(const Monitor& monitor, const Monitor& primary) {
  return Screen{{monitor.bounds.x, primary.bounds.height - (monitor.bounds.y + monitor.bounds.height),
                 monitor.bounds.width, monitor.bounds.height},
                1.0};
}

// The window's off-screen pixmap, or None when the window is not redirected.
Pixmap namedPixmap(Display* display, Connection& connection, Window window) {
  connection.takeErrors();
  Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
  if (connection.takeErrors() == 0) return pixmap;
  return None;
}

// Redirects the window and waits until its app has repainted it: the new
// pixmap starts out with only the window's background.
void redirect(Display* display, const ServerFeatures& state, Window window) {
  XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
  if (!state.damage) {
    // Nothing tells when the app has drawn: give it the time a repaint takes.
    XSync(display, False);
    std::this_thread::sleep_for(kRepaintWithoutNotice);
    return;
  }
  // Created after the redirect, the damage object reports only the app's drawing.
  Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
  XFlush(display);
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> lastDrawing;
  for (;;) {
    XEvent event;
    while (XCheckTypedEvent(display, state.damageEventBase + XDamageNotify, &event))
      lastDrawing = Clock::now();
    Clock::time_point now = Clock::now();
    Clock::time_point until = start + kRepaintLimit;
    if (lastDrawing) until = std::min(until, *lastDrawing + kRepaintQuiet);
    if (now >= until) break;
    pollfd readable{ConnectionNumber(display), POLLIN, 0};
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    poll(&readable, 1, static_cast<int>(wait));
  }
  XDamageDestroy(display, damage);
  XSync(display, False);
  // Notifications that arrived after the last look are of no further use.
  XEvent event;
  while (XCheckTypedEvent(display, state.damageEventBase + XDamageNotify, &event)) {
  }
}

}  // namespace

struct X11Platform::CaptureState {
  ServerFeatures server;
  PixelReader reader;
};

std::unique_ptr<ShareableContent> X11Platform::shareableWindows(std::chrono::nanoseconds) {
  Display* display = connection_.display();
  if (!display) throw PlatformError(kNoServerMessage);
  auto listing = std::make_unique<ShareableContent>();
  for (const TopLevel& top : topLevels(display, true)) {
    listing->windows.push_back(ShareableWindow{static_cast<std::uint32_t>(top.client)});
  }
  connection_.takeErrors();
  return listing;
}

std::vector<Screen> X11Platform::screens() {
  Display* display = connection_.display();
  if (!display) return {};
  if (!capture_) capture_ = std::make_shared<CaptureState>();
  probe(display, capture_->server);
  // The primary monitor of the default screen first, as a Mac lists its
  // primary display first; then the rest of that screen's, then the others'.
  auto placed = placedScreens(display);
  auto mainMonitor = primaryOf(monitors(display, placed.front(), capture_->server.randrMonitors));
  std::vector<Screen> result{toScreen(mainMonitor, mainMonitor)};
  bool mainListed = false;
  for (const PlacedScreen& screen : placed) {
    for (const Monitor& monitor : monitors(display, screen, capture_->server.randrMonitors)) {
      if (!mainListed && &screen == &placed.front() && monitor.bounds == mainMonitor.bounds) {
        mainListed = true;
        continue;
      }
      result.push_back(toScreen(monitor, mainMonitor));
    }
  }
  connection_.takeErrors();
  return result;
}

std::optional<Screen> X11Platform::mainScreen() {
  Display* display = connection_.display();
  if (!display) return std::nullopt;
  if (!capture_) capture_ = std::make_shared<CaptureState>();
  probe(display, capture_->server);
  auto mainMonitor =
      primaryOf(monitors(display, placedScreens(display).front(), capture_->server.randrMonitors));
  connection_.takeErrors();
  return toScreen(mainMonitor, mainMonitor);
}

std::unique_ptr<Image> X11Platform::captureWindow(const ShareableContent&, const ShareableWindow& shareable,
                                                  const CaptureConfiguration& configuration,
                                                  std::chrono::nanoseconds) {
  if (configuration.width <= 0 || configuration.height <= 0) {
    throw PlatformError("The requested capture size is empty.");
  }
  if (configuration.width > kMaxCaptureSide || configuration.height > kMaxCaptureSide) {
    throw PlatformError("The requested capture size is too large.");
  }
  Display* display = connection_.display();
  if (!display) throw PlatformError(kNoServerMessage);
  if (!capture_) capture_ = std::make_shared<CaptureState>();
  probe(display, capture_->server);
  const Window window = shareable.windowId;

  connection_.takeErrors();
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || connection_.takeErrors() != 0) {
    throw PlatformError("The window to capture no longer exists.");
  }
  if (attributes.map_state != IsViewable) throw PlatformError("The window to capture is not on screen.");

  std::unique_ptr<image::Bitmap> bitmap;
  if (capture_->server.composite) {
    Pixmap pixmap = namedPixmap(display, connection_, window);
    if (pixmap == None) {
      redirect(display, capture_->server, window);
      pixmap = namedPixmap(display, connection_, window);
    }
    if (pixmap != None) {
      // The pixmap holds the border too; the contents start inside it.
      bitmap = capture_->reader.read(display, connection_, pixmap, attributes.border_width,
                                     attributes.border_width, attributes);
      XFreePixmap(display, pixmap);
    }
  }
  if (!bitmap) {
    // Without Composite only what shows on screen can be read, overlapping
    // windows included, and only while the window lies wholly on screen.
    bitmap = capture_->reader.read(display, connection_, window, 0, 0, attributes);
  }
  connection_.takeErrors();
  if (!bitmap) throw PlatformError("The window's contents could not be read.");
  if (bitmap->width() != configuration.width || bitmap->height() != configuration.height) {
    bitmap = image::resample(*bitmap, configuration.width, configuration.height);
  }
  return bitmap;
}

std::optional<Bytes> X11Platform::encodePng(const Image& image) {
  if (auto* bitmap = dynamic_cast<const image::Bitmap*>(&image)) return image::encodePng(*bitmap);
  return std::nullopt;
}

std::optional<Bytes> X11Platform::encodeJpeg(const Image& image, int quality) {
  auto* bitmap = dynamic_cast<const image::Bitmap*>(&image);
  if (!bitmap) return std::nullopt;
  return image::encodeJpeg({bitmap->row(0), bitmap->stride(), bitmap->width(), bitmap->height(),
                            bitmap->order() == image::ChannelOrder::Bgrx},
                           quality);
}

bool X11Platform::displayReachable() { return connection_.display() != nullptr; }

}  // namespace tapwright::x11
