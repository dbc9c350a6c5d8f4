#include "platform/x11/x11_pixel_reader.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <new>

namespace tapwright::x11 {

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

namespace {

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

// Images of pixmaps, and those made for shared memory, come without the colour
// masks: their pixels follow the window's visual.
void takeMasksFrom(XImage* image, const XWindowAttributes& attributes) {
  if (image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0 && attributes.visual) {
    image->red_mask = attributes.visual->red_mask;
    image->green_mask = attributes.visual->green_mask;
    image->blue_mask = attributes.visual->blue_mask;
  }
}

// The common 24- and 32-bit TrueColor layout: B, G, R, x in memory.
bool nativeLayout(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
         image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

// A copy of the image's pixels as B, G, R, x (taking over its buffer when the
// layout is already that and the buffer came from malloc).
std::unique_ptr<image::Bitmap> toBitmap(XImage* image, bool takeBuffer = false) {
  const std::int64_t width = image->width, height = image->height;
  if (takeBuffer && nativeLayout(image)) {
    auto* data = reinterpret_cast<std::uint8_t*>(image->data);
    image->data = nullptr;  // ours now; XDestroyImage leaves it alone
    return std::make_unique<image::Bitmap>(width, height, image::ChannelOrder::Bgrx,
                                           static_cast<std::size_t>(image->bytes_per_line), data);
  }
  auto bitmap = image::Bitmap::allocate(width, height, image::ChannelOrder::Bgrx);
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

std::unique_ptr<image::Bitmap> PixelReader::read(Display* display, Connection& connection, Drawable drawable,
                                                 int x, int y, const XWindowAttributes& attributes) {
  if (display_ != display) {
    // Another connection: the old one's segment is nothing to its server.
    if (segment_) segment_->display = nullptr;
    segment_.reset();
    display_ = display;
    sharedMemory_ = XShmQueryExtension(display);
  }
  if (auto bitmap = readShared(display, connection, drawable, x, y, attributes)) return bitmap;
  connection.takeErrors();
  ImagePtr image(XGetImage(display, drawable, x, y, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
  if (!image || connection.takeErrors() != 0) return nullptr;
  takeMasksFrom(image.get(), attributes);
  return toBitmap(image.get(), true);
}

// Null when the segment cannot be had or read.
std::unique_ptr<image::Bitmap> PixelReader::readShared(Display* display, Connection& connection,
                                                       Drawable drawable, int x, int y,
                                                       const XWindowAttributes& attributes) {
  if (!sharedMemory_) return nullptr;
  XShmSegmentInfo layout{};
  XImage* image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                                  ZPixmap, nullptr, &layout, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height));
  if (!image) return nullptr;
  ImagePtr owner(image);
  const std::size_t size =
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  // A segment still holding an earlier capture's pixels is left to it.
  if (!segment_ || segment_->size < size || segment_.use_count() > 1) {
    segment_.reset();
    constexpr std::size_t kGranule = 1u << 20;
    segment_ = attachSegment(display, connection, (size + kGranule - 1) / kGranule * kGranule);
    if (!segment_) {
      sharedMemory_ = false;
      return nullptr;
    }
  }
  const std::shared_ptr<Segment>& segment = segment_;
  image->data = segment->info.shmaddr;
  image->obdata = reinterpret_cast<char*>(&segment->info);
  connection.takeErrors();
  bool read = XShmGetImage(display, drawable, image, x, y, AllPlanes) && connection.takeErrors() == 0;
  std::unique_ptr<image::Bitmap> bitmap;
  if (read) {
    takeMasksFrom(image, attributes);  // the reading takes them from the drawable: none for a pixmap
    if (nativeLayout(image)) {
      // The pixels stay in the segment, which the bitmap keeps alive.
      bitmap = std::make_unique<image::Bitmap>(
          image->width, image->height, image::ChannelOrder::Bgrx,
          static_cast<std::size_t>(image->bytes_per_line),
          std::shared_ptr<std::uint8_t>(segment, reinterpret_cast<std::uint8_t*>(segment->info.shmaddr)));
    } else {
      bitmap = toBitmap(image);
    }
  }
  image->data = nullptr;
  image->obdata = nullptr;
  return bitmap;
}

}  // namespace tapwright::x11
