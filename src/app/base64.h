// Standard base64 (RFC 4648 alphabet, "=" padding), strict on decoding: any
// character outside the alphabet, white space and line breaks included, makes
// the text undecodable. Text without its padding is accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tapwright {

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

// One unbroken run, padded, without line breaks.
std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace tapwright
