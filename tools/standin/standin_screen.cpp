#include "standin_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace standin {
namespace {

// The home screen: a grid of app names, large enough for OCR to read.
const std::vector<std::string> kApps = {"Settings", "Camera", "Photos", "Maps",  "Clock",  "Notes",
                                        "Weather",  "Music",  "Mail",   "Books", "Wallet", "Safari"};
constexpr int kColumns = 3;

XftColor makeColor(Display* display, const char* name) {
  XftColor color{};
  int screen = DefaultScreen(display);
  XftColorAllocName(display, DefaultVisual(display, screen), DefaultColormap(display, screen), name, &color);
  return color;
}

}  // namespace

PhoneScreen::PhoneScreen(Display* display, Window window, int width, int height, bool plain, bool photos)
    : display_(display), width_(width), height_(height), plain_(plain), photos_(photos), window_(window) {
  int screen = DefaultScreen(display);
  draw_ = XftDrawCreate(display, window, DefaultVisual(display, screen), DefaultColormap(display, screen));
  // Sizes follow the window, so a large window still reads like a phone. Bold
  // labels: Tesseract's English model misreads some regular ones at certain
  // sizes ("Safar!" at 390 pixels wide), none of the bold ones from 300 to 1170.
  double labelPixels = std::max(12.0, width * 0.055);
  char pattern[128];
  std::snprintf(pattern, sizeof pattern, "DejaVu Sans:bold:pixelsize=%.1f", labelPixels);
  labelFont_ = XftFontOpenName(display, screen, pattern);
  std::snprintf(pattern, sizeof pattern, "DejaVu Sans:pixelsize=%.1f", labelPixels * 0.9);
  statusFont_ = XftFontOpenName(display, screen, pattern);
  ink_ = makeColor(display, "black");
  paper_ = makeColor(display, "white");
  tile_ = makeColor(display, "#dde6f0");
}

PhoneScreen::~PhoneScreen() {
  if (labelFont_) XftFontClose(display_, labelFont_);
  if (statusFont_) XftFontClose(display_, statusFont_);
  if (draw_) XftDrawDestroy(draw_);
}

void PhoneScreen::handle(const XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) dirty_ = true;
      break;
    case ConfigureNotify:
      if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        dirty_ = true;
      }
      break;
    default:
      break;
  }
}

void PhoneScreen::setStatus(const std::string& status) {
  if (status == status_) return;
  status_ = status;
  linesDirty_ = true;
}

void PhoneScreen::setTyped(const std::string& typed) {
  if (typed == typed_) return;
  typed_ = typed;
  linesDirty_ = true;
}

std::string PhoneScreen::appAt(int x, int y) const {
  int cellWidth = width_ / kColumns;
  int cellHeight = height_ / 7;
  if (plain_ || cellWidth <= 0 || cellHeight <= 0 || x < 0 || x >= cellWidth * kColumns) return "";
  int fromTop = y - cellHeight / 2;
  if (fromTop < 0) return "";
  std::size_t index = static_cast<std::size_t>(fromTop / cellHeight * kColumns + x / cellWidth);
  return index < kApps.size() ? kApps[index] : "";
}

void PhoneScreen::redrawIfNeeded() {
  if (dirty_) {
    draw();
  } else if (linesDirty_) {
    drawLines();
  }
  dirty_ = linesDirty_ = false;
}

int PhoneScreen::textWidth(XftFont* font, const std::string& text) {
  XGlyphInfo extents{};
  XftTextExtentsUtf8(display_, font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                     &extents);
  return extents.xOff;
}

void PhoneScreen::drawText(XftFont* font, const XftColor& color, int x, int baseline, const std::string& text) {
  XftDrawStringUtf8(draw_, &color, font, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                    static_cast<int>(text.size()));
}

void PhoneScreen::drawPhotos() {
  // Smooth colour fields of a few waves, with grain: the same pixels every time.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  std::uint32_t seed = 12345;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int grain = static_cast<int>((seed >> 24) % 41) - 20;
      auto channel = [&](double fx, double fy, double phase) {
        double wave = std::sin(x * fx + phase) * std::cos(y * fy - phase) + std::sin((x + y) * fx * 0.37 + phase);
        return std::clamp(static_cast<int>(128 + 55 * wave) + grain, 0, 255);
      };
      std::uint32_t r = channel(0.011, 0.007, 0.3), g = channel(0.006, 0.013, 1.7), b = channel(0.009, 0.004, 2.9);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
          (r << 16) | (g << 8) | b;
    }
  }
  int screen = DefaultScreen(display_);
  XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width_),
                               static_cast<unsigned>(height_), 32, 0);
  if (!image) return;
  GC gc = XCreateGC(display_, window_, 0, nullptr);
  XPutImage(display_, window_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  XFreeGC(display_, gc);
  image->data = nullptr;  // the vector's
  XDestroyImage(image);
}

void PhoneScreen::draw() {
  XftDrawRect(draw_, &paper_, 0, 0, width_, height_);
  if (photos_) drawPhotos();
  if (plain_ || !labelFont_) return;
  int cellWidth = width_ / kColumns;
  int cellHeight = height_ / 7;
  for (std::size_t i = 0; i < kApps.size(); ++i) {
    int column = static_cast<int>(i) % kColumns;
    int row = static_cast<int>(i) / kColumns;
    int left = column * cellWidth;
    int top = cellHeight / 2 + row * cellHeight;
    int tileSize = cellWidth / 2;
    XftDrawRect(draw_, &tile_, left + (cellWidth - tileSize) / 2, top, tileSize, tileSize);
    const std::string& label = kApps[i];
    int textX = left + (cellWidth - textWidth(labelFont_, label)) / 2;
    drawText(labelFont_, ink_, textX, top + tileSize + labelFont_->ascent + 4, label);
  }
  drawLines();
}

void PhoneScreen::drawLines() {
  if (plain_ || !statusFont_) return;
  // The status line near the bottom reports what the stand-in received; the
  // line above it shows the text typed so far (its end, when it is long).
  int cellHeight = height_ / 7;
  int statusBaseline = height_ - cellHeight / 2;
  int typedBaseline = statusBaseline - cellHeight / 2;
  int top = typedBaseline - statusFont_->ascent - 4;
  XftDrawRect(draw_, &paper_, 0, top, width_, height_ - top);
  if (!typed_.empty()) {
    // The longest tail of the text that fits the line, found by halving
    // within the last few hundred bytes (no line this wide holds more):
    // measuring character by character would make every key's echo cost more
    // the longer the text grows.
    std::string tail = typed_.size() > 400 ? typed_.substr(typed_.size() - 400) : typed_;
    auto startOfCharacter = [&](std::size_t at) {
      while (at < tail.size() && (static_cast<unsigned char>(tail[at]) & 0xC0) == 0x80) ++at;
      return at;
    };
    std::size_t fits = startOfCharacter(0);
    if (textWidth(statusFont_, tail.substr(fits)) > width_ - 20) {
      std::size_t tooLong = fits;
      fits = tail.size() - 1;
      while (fits > 0 && (static_cast<unsigned char>(tail[fits]) & 0xC0) == 0x80) --fits;
      while (true) {
        std::size_t middle = startOfCharacter(tooLong + (fits - tooLong) / 2);
        if (middle <= tooLong || middle >= fits) break;
        if (textWidth(statusFont_, tail.substr(middle)) > width_ - 20) {
          tooLong = middle;
        } else {
          fits = middle;
        }
      }
    }
    std::string shown = tail.substr(fits);
    drawText(statusFont_, ink_, (width_ - textWidth(statusFont_, shown)) / 2, typedBaseline, shown);
  }
  drawText(statusFont_, ink_, (width_ - textWidth(statusFont_, status_)) / 2, statusBaseline, status_);
}

}  // namespace standin
