// A value read from a loosely typed platform dictionary (a window-list entry):
// it may be missing, of an unexpected kind, an integral or a real number, text,
// or a rectangle that the platform converted from a bounds dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/geometry.h"

namespace tapwright {

struct Missing {
  friend bool operator==(const Missing&, const Missing&) = default;
};
// Present, but of a kind the window rules never accept (a boolean, an array, a
// dictionary that did not convert to a rectangle...).
struct OtherKind {
  friend bool operator==(const OtherKind&, const OtherKind&) = default;
};

using LooseValue = std::variant<Missing, OtherKind, std::int64_t, double, std::string, Rect>;

}  // namespace tapwright
