// What the stand-in shows: a phone home screen of labelled apps and a status
// line that reports the input it received.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace standin {

class PhoneScreen {
 public:
  // `photos`: the screen behind the apps is covered with photo-like pixels
  // (smooth colour with grain), which compress as poorly as a camera roll.
  PhoneScreen(Display* display, Window window, int width, int height, bool plain, bool photos = false);
  ~PhoneScreen();

  void handle(const XEvent& event);
  void redrawIfNeeded();

  // What the status line and the text line show (input reactions set them).
  void setStatus(const std::string& status);
  void setTyped(const std::string& typed);
  // The app whose cell (tile and label) holds the point; empty when none.
  std::string appAt(int x, int y) const;

 private:
  void draw();
  void drawPhotos();
  void drawLines();
  void drawText(XftFont* font, const XftColor& color, int x, int baseline, const std::string& text);
  int textWidth(XftFont* font, const std::string& text);

  Display* display_;
  int width_;
  int height_;
  bool plain_;
  bool photos_;
  Window window_;
  bool dirty_ = true;
  // Only the two text lines changed: redrawing them alone keeps a key's
  // echo cheap for the X server, whose time the sender shares.
  bool linesDirty_ = false;
  XftDraw* draw_ = nullptr;
  XftFont* labelFont_ = nullptr;
  XftFont* statusFont_ = nullptr;
  XftColor ink_{};
  XftColor paper_{};
  XftColor tile_{};
  std::string status_ = "Ready";
  std::string typed_;
};

}  // namespace standin
