// The keys the agent can press by name, as the phone understands them through
// the mirroring window.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tapwright {

struct NamedKey {
  std::uint16_t virtualKey = 0;
  std::uint64_t flags = 0;
  friend bool operator==(const NamedKey&, const NamedKey&) = default;
};

inline constexpr std::uint16_t kReturnKey = 36;

// Exact, case-sensitive match; nullopt for any other name.
std::optional<NamedKey> namedKey(std::string_view name);

}  // namespace tapwright
