// Finding a text among the recognised elements of a screen, the way a person
// would point at it: an element whose label is the text itself wins over one
// that merely contains it, and among equals the one read first counts first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "capture/recognize_text.h"

namespace tapwright {

// The elements in reading order: rows from top to bottom, each row from left
// to right. An element joins a row when its vertical centre lies within the
// height of the row's first element, so labels of one line that the recogniser
// boxed a few pixels apart still read left to right.
std::vector<TextElement> inReadingOrder(std::vector<TextElement> elements);

// The elements that match `text`, best first: those whose label equals it
// byte for byte (in reading order), then, unless `exact`, those whose label
// contains it ignoring case (in reading order). Case is compared after Unicode
// case folding and composition, so "ÉCOLE" contains "école".
std::vector<TextElement> matchingElements(const std::vector<TextElement>& elements, std::string_view text,
                                          bool exact);

// What a screen shows, for a message: the labels in reading order, quoted and
// separated by commas, the first `limit` of them and a count of the rest; or
// "no text" when there is none.
std::string describeScreen(const std::vector<TextElement>& elements, std::size_t limit = 40);

// The centre of an element's box, in the same image pixels as the box.
struct PixelPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
PixelPoint centreOf(const TextElement& element);

}  // namespace tapwright
