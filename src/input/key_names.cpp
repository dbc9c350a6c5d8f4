#include "input/key_names.h"

#include "platform/platform.h"

namespace tapwright {
namespace {

struct Entry {
  std::string_view name;
  NamedKey key;
};

// Virtual key codes are physical positions: 18, 19 and 20 are the 1, 2 and 3
// of the main row, which iPhone Mirroring reads as Command-1/2/3 shortcuts.
constexpr Entry kNamedKeys[] = {
    {"home", {18, kEventFlagMaskCommand}},
    {"app_switch", {19, kEventFlagMaskCommand}},
    {"spotlight", {20, kEventFlagMaskCommand}},
    {"enter", {kReturnKey, 0}},
    {"delete", {51, 0}},
};

}  // namespace

std::optional<NamedKey> namedKey(std::string_view name) {
  for (const Entry& entry : kNamedKeys) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

}  // namespace tapwright
