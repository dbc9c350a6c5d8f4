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
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "platform/x11/x11_bitmap.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_png.h"

namespace tapwright::x11 {

namespace {

constexpr const char* kNoServerMessage = "The X server is not reachable.";
// The largest capture made: 16384 x 16384 pixels, a gigabyte of pixels.
constexpr std::int64_t kMaxCaptureSide = 16384;
// After redirecting a window its app must repaint it (the server sends it an
// Expose). The capture waits for the first repaint, then for this long without
// further drawing, and never longer than the limit in all.
constexpr auto kRepaintQuiet = std::chrono::milliseconds(50);
constexpr auto kRepaintLimit = std::chrono::milliseconds(1000);
constexpr auto kRepaintWithoutNotice = std::chrono::milliseconds(150);

using Clock = std::chrono::steady_clock;

struct XImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// One 8-bit channel of a pixel value under the visual's mask.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = __builtin_ctzl(mask);
  unsigned long value = (pixel & mask) >> shift;
  unsigned long maximum = mask >> shift;
  return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

// The common 24- and 32-bit TrueColor layout: B, G, R, x in memory.
// Images of pixmaps, and those made for shared memory, come without the colour
// masks: their pixels follow the window's visual.
void takeMasksFrom(XImage* image, const XWindowAttributes& attributes) {
  if (image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0 && attributes.visual) {
    image->red_mask = attributes.visual->red_mask;
    image->green_mask = attributes.visual->green_mask;
    image->blue_mask = attributes.visual->blue_mask;
  }
}

bool nativeLayout(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
         image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

// A copy of the image's pixels as B, G, R, x (taking over its buffer when the
// layout is already that and the buffer came from malloc).
std::unique_ptr<Bitmap> toBitmap(XImage* image, bool takeBuffer = false) {
  const std::int64_t width = image->width, height = image->height;
  if (takeBuffer && nativeLayout(image)) {
    auto* data = reinterpret_cast<std::uint8_t*>(image->data);
    image->data = nullptr;  // ours now; XDestroyImage leaves it alone
    return std::make_unique<Bitmap>(width, height, ChannelOrder::Bgrx,
                                    static_cast<std::size_t>(image->bytes_per_line), data);
  }
  auto bitmap = Bitmap::allocate(width, height, ChannelOrder::Bgrx);
  if (!bitmap) throw std::bad_alloc();
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* out = bitmap->row(y);
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      out[0] = channel(pixel, image->blue_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->red_mask);
      out[3] = 0;
    }
  }
  return bitmap;
}

// What the connection's server offers, learnt once per connection.
struct ServerFeatures {
  Display* display = nullptr;
  bool composite = false;  // with NameWindowPixmap (0.2 or later)
  bool damage = false;
  int damageEventBase = 0;
  bool randrMonitors = false;  // RandR 1.5
  bool sharedMemory = false;   // MIT-SHM, and the server could attach our segment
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
  state.sharedMemory = XShmQueryExtension(display);
}

// Monitors in root coordinates (top-left origin), primary first if any.
struct Monitor {
  Rect bounds;
  bool primary = false;
};

std::vector<Monitor> monitors(Display* display, bool useRandr) {
  std::vector<Monitor> result;
  if (useRandr) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
      result.push_back(Monitor{{double(info[i].x), double(info[i].y), double(info[i].width), double(info[i].height)},
                               info[i].primary != 0});
    }
    if (info) XRRFreeMonitors(info);
  }
  if (result.empty()) {
    int screen = DefaultScreen(display);
    result.push_back(Monitor{{0, 0, double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen))},
                             true});
  }
  return result;
}

const Monitor& primaryOf(const std::vector<Monitor>& list) {
  for (const Monitor& monitor : list) {
    if (monitor.primary) return monitor;
  }
  return list.front();
}

// Root coordinates to a Mac-like screen space: origin at the primary display's
// bottom-left corner, y growing upward.
Screen toScreen(const Monitor& monitor, const Monitor& primary) {
  double primaryBottom = primary.bounds.y + primary.bounds.height;
  return Screen{{monitor.bounds.x, primaryBottom - (monitor.bounds.y + monitor.bounds.height), monitor.bounds.width,
                 monitor.bounds.height},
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
    while (XCheckTypedEvent(display, state.damageEventBase + XDamageNotify, &event)) lastDrawing = Clock::now();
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

// A shared-memory segment the server writes captures into: reading a window
// through it takes a tenth of the time of receiving it over the socket.
struct Segment {
  Display* display = nullptr;  // the connection it is attached on; null once that is gone
  XShmSegmentInfo info{};
  std::size_t size = 0;

  Segment() = default;
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  ~Segment() {
    if (display) XShmDetach(display, &info);
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

// Null when the system or the server will not share memory (a server on
// another machine, say).
std::shared_ptr<Segment> attachSegment(Display* display, Connection& connection, std::size_t size) {
  auto segment = std::make_shared<Segment>();
  segment->info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (segment->info.shmid < 0) return nullptr;
  void* address = shmat(segment->info.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  segment->info.shmaddr = static_cast<char*>(address);
  segment->info.readOnly = False;
  connection.takeErrors();
  bool attached = XShmAttach(display, &segment->info) && connection.takeErrors() == 0;
  // Marked for removal now, the segment goes away with the last detach, even
  // if the process dies.
  shmctl(segment->info.shmid, IPC_RMID, nullptr);
  if (!attached) return nullptr;
  segment->display = display;
  segment->size = size;
  return segment;
}

}  // namespace

struct X11Platform::CaptureState {
  ServerFeatures server;
  std::shared_ptr<Segment> segment;
};

namespace {

// Reads the drawable's area through the shared segment; null when that is not
// possible, and the caller reads it over the socket instead.
std::unique_ptr<Bitmap> readShared(Display* display, Connection& connection, ServerFeatures& server,
                                   std::shared_ptr<Segment>& segment, Drawable drawable, int x, int y,
                                   const XWindowAttributes& attributes) {
  if (!server.sharedMemory) return nullptr;
  XShmSegmentInfo layout{};
  XImage* image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                  nullptr, &layout, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height));
  if (!image) return nullptr;
  ImagePtr owner(image);
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  if (segment && segment->display != display) segment->display = nullptr;  // that server is gone
  // A segment still holding an earlier capture's pixels is left to it.
  if (!segment || segment->display != display || segment->size < size || segment.use_count() > 1) {
    segment.reset();
    constexpr std::size_t kGranule = 1u << 20;
    segment = attachSegment(display, connection, (size + kGranule - 1) / kGranule * kGranule);
    if (!segment) {
      server.sharedMemory = false;
      return nullptr;
    }
  }
  image->data = segment->info.shmaddr;
  image->obdata = reinterpret_cast<char*>(&segment->info);
  connection.takeErrors();
  bool read = XShmGetImage(display, drawable, image, x, y, AllPlanes) && connection.takeErrors() == 0;
  std::unique_ptr<Bitmap> bitmap;
  if (read) {
    takeMasksFrom(image, attributes);  // the reading takes them from the drawable: none for a pixmap
    if (nativeLayout(image)) {
      // The pixels stay in the segment, which the bitmap keeps alive.
      bitmap = std::make_unique<Bitmap>(image->width, image->height, ChannelOrder::Bgrx,
                                        static_cast<std::size_t>(image->bytes_per_line),
                                        std::shared_ptr<std::uint8_t>(segment, reinterpret_cast<std::uint8_t*>(
                                                                                   segment->info.shmaddr)));
    } else {
      bitmap = toBitmap(image);
    }
  }
  image->data = nullptr;
  image->obdata = nullptr;
  return bitmap;
}

}  // namespace

std::vector<ShareableWindow> X11Platform::shareableWindows() {
  Display* display = connection_.display();
  if (!display) throw PlatformError(kNoServerMessage);
  std::vector<ShareableWindow> windows;
  for (const TopLevel& top : topLevels(display, true)) {
    windows.push_back(ShareableWindow{static_cast<std::uint32_t>(top.client)});
  }
  connection_.takeErrors();
  return windows;
}

std::vector<Screen> X11Platform::screens() {
  Display* display = connection_.display();
  if (!display) return {};
  if (!capture_) capture_ = std::make_shared<CaptureState>();
  probe(display, capture_->server);
  auto list = monitors(display, capture_->server.randrMonitors);
  std::vector<Screen> result;
  for (const Monitor& monitor : list) result.push_back(toScreen(monitor, primaryOf(list)));
  connection_.takeErrors();
  return result;
}

std::optional<Screen> X11Platform::mainScreen() {
  Display* display = connection_.display();
  if (!display) return std::nullopt;
  if (!capture_) capture_ = std::make_shared<CaptureState>();
  probe(display, capture_->server);
  auto list = monitors(display, capture_->server.randrMonitors);
  connection_.takeErrors();
  return toScreen(primaryOf(list), primaryOf(list));
}

std::unique_ptr<Image> X11Platform::captureWindow(const ShareableWindow& shareable,
                                                  const CaptureConfiguration& configuration) {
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

  ImagePtr image;
  std::unique_ptr<Bitmap> bitmap;
  if (capture_->server.composite) {
    Pixmap pixmap = namedPixmap(display, connection_, window);
    if (pixmap == None) {
      redirect(display, capture_->server, window);
      pixmap = namedPixmap(display, connection_, window);
    }
    if (pixmap != None) {
      // The pixmap holds the border too; the contents start inside it.
      const int border = attributes.border_width;
      bitmap = readShared(display, connection_, capture_->server, capture_->segment, pixmap, border, border,
                          attributes);
      if (!bitmap) {
        image.reset(XGetImage(display, pixmap, border, border, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
      }
      XFreePixmap(display, pixmap);
    }
  }
  if (!bitmap && !image) {
    // Without Composite only what shows on screen can be read, overlapping
    // windows included, and only while the window lies wholly on screen.
    image.reset(XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
  }
  connection_.takeErrors();
  if (!bitmap) {
    if (!image) throw PlatformError("The window's contents could not be read.");
    takeMasksFrom(image.get(), attributes);
    bitmap = toBitmap(image.get(), true);
    image.reset();
  }
  if (bitmap->width() != configuration.width || bitmap->height() != configuration.height) {
    bitmap = resample(*bitmap, configuration.width, configuration.height);
  }
  return bitmap;
}

std::optional<Bytes> X11Platform::encodePng(const Image& image) {
  if (auto* bitmap = dynamic_cast<const Bitmap*>(&image)) return ::tapwright::x11::encodePng(*bitmap);
  return std::nullopt;
}

}  // namespace tapwright::x11
