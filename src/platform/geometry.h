// Points and rectangles in 64-bit floats, with the geometry the platform's
// rectangle functions give (CGRectGetMinX and friends work on the standardised
// rectangle: sizes as magnitudes, minimum coordinates).
#pragma once

#include <algorithm>
#include <cmath>

namespace tapwright {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline double minX(const Rect& r) { return std::min(r.x, r.x + r.width); }
inline double minY(const Rect& r) { return std::min(r.y, r.y + r.height); }
inline double maxX(const Rect& r) { return std::max(r.x, r.x + r.width); }
inline double maxY(const Rect& r) { return std::max(r.y, r.y + r.height); }
inline double widthOf(const Rect& r) { return std::fabs(r.width); }
inline double heightOf(const Rect& r) { return std::fabs(r.height); }

// CGRectIntersectsRect: the standardised rectangles overlap with a non-empty
// area; rectangles that only share an edge do not intersect.
inline bool intersects(const Rect& a, const Rect& b) {
  if (widthOf(a) == 0 || heightOf(a) == 0 || widthOf(b) == 0 || heightOf(b) == 0) return false;
  return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
}

}  // namespace tapwright
