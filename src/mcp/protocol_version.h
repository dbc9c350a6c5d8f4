// The protocol versions this server speaks, and what each of them allows.
#pragma once

#include <string_view>

namespace tapwright::mcp {

enum class ProtocolVersion { V2024_11_05, V2025_03_26, V2025_06_18, V2025_11_25 };

inline constexpr ProtocolVersion kNewestVersion = ProtocolVersion::V2025_11_25;

std::string_view versionName(ProtocolVersion version);

// The version answered to a client that asks for `requested`: the same one when
// it is supported, else the newest.
ProtocolVersion negotiateVersion(std::string_view requested);

// Tool annotations (readOnlyHint and the others): from 2025-03-26.
inline bool hasToolAnnotations(ProtocolVersion v) { return v >= ProtocolVersion::V2025_03_26; }
// A display title beside the name, output schemas and structured results:
// from 2025-06-18 (2025-11-25 keeps them; what it adds, icons, tasks and
// sampling with tools, a server of tools alone need not offer).
inline bool hasTitles(ProtocolVersion v) { return v >= ProtocolVersion::V2025_06_18; }
inline bool hasStructuredContent(ProtocolVersion v) { return v >= ProtocolVersion::V2025_06_18; }
// JSON-RPC batches: in 2025-03-26 only; 2025-06-18 took them out again.
inline bool acceptsBatches(ProtocolVersion v) { return v == ProtocolVersion::V2025_03_26; }

}  // namespace tapwright::mcp
