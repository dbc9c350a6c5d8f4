// Every X screen of the display in one coordinate space, as a Mac lays out
// its displays side by side: the default screen stays where it is, at the
// origin, and each other screen follows to its right in screen-number order,
// tops aligned. Windows, the pointer and input on any screen then have one
// position each, and on a display of one screen nothing changes.
#pragma once

#include <vector>

// Xlib's display, declared here so that this header brings in none of Xlib's
// macros (None, Status...), which clash with other headers.
struct _XDisplay;

namespace tapwright::x11 {

struct PlacedScreen {
  int number = 0;          // the X screen number
  unsigned long root = 0;  // its root window (an X Window)
  int x = 0;               // where its column starts in the shared space
  int width = 0;
  int height = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The placement of screens of these sizes (indexed by screen number), the
// default screen first.
std::vector<PlacedScreen> layOutScreens(int defaultScreen, const std::vector<ScreenSize>& sizes);

// The display's screens, the default one first. Needs no round trip: the
// screens are known from the connection's setup.
std::vector<PlacedScreen> placedScreens(_XDisplay* display);

// The screen whose root this is; null for a window that is no root.
const PlacedScreen* screenOfRoot(const std::vector<PlacedScreen>& screens, unsigned long root);

// The screen whose column holds this x: left of every screen the first (the
// default), right of every screen the last. `screens` is not empty.
const PlacedScreen& screenAt(const std::vector<PlacedScreen>& screens, int x);

}  // namespace tapwright::x11
