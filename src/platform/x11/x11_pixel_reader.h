// Reading an area of a drawable (a window, a pixmap) from the X server as a
// Bitmap: through a shared-memory segment where the server can attach one,
// which takes a tenth of the time, else over the socket.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/image/bitmap.h"
#include "platform/x11/x11_connection.h"

namespace tapwright::x11 {

struct Segment;

class PixelReader {
 public:
  // The area of the attributes' size at (x, y) of the drawable, whose pixels
  // follow the visual in `attributes`; null when the server refuses it (the
  // drawable is gone, or the area is not on screen for a window).
  std::unique_ptr<image::Bitmap> read(Display* display, Connection& connection, Drawable drawable, int x,
                                      int y, const XWindowAttributes& attributes);

 private:
  std::unique_ptr<image::Bitmap> readShared(Display* display, Connection& connection, Drawable drawable,
                                            int x, int y, const XWindowAttributes& attributes);

  Display* display_ = nullptr;  // the connection the fields below belong to
  bool sharedMemory_ = false;
  // Reused from capture to capture while no bitmap still holds its pixels.
  std::shared_ptr<Segment> segment_;
};

}  // namespace tapwright::x11
