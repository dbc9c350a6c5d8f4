#include "mcp/protocol_version.h"

namespace tapwright::mcp {

std::string_view versionName(ProtocolVersion version) {
  switch (version) {
    case ProtocolVersion::V2024_11_05:
      return "2024-11-05";
    case ProtocolVersion::V2025_03_26:
      return "2025-03-26";
    case ProtocolVersion::V2025_06_18:
      return "2025-06-18";
    case ProtocolVersion::V2025_11_25:
      return "2025-11-25";
  }
  return "2025-11-25";
}

ProtocolVersion negotiateVersion(std::string_view requested) {
  for (auto version : {ProtocolVersion::V2024_11_05, ProtocolVersion::V2025_03_26, ProtocolVersion::V2025_06_18,
                       ProtocolVersion::V2025_11_25})
    if (versionName(version) == requested) return version;
  return kNewestVersion;
}

}  // namespace tapwright::mcp
