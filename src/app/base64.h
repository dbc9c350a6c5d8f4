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

// The decoder's inner loop: the widest vector instructions the processor has
// (AVX2, else SSSE3), else tables alone. All give the same result; tests pick
// each in turn.
enum class Base64Path { Best, Ssse3, Scalar };

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text,
                                                      Base64Path path = Base64Path::Best);

// The two halves of the above, for callers that bring their own memory: the
// length `text` decodes to (nullopt when its length or padding cannot be
// base64), then the decoding into `out`, which holds that many bytes (false
// when a character is outside the alphabet; `out` then holds garbage).
std::optional<std::size_t> decodedLength(std::string_view text);
bool decodeBase64Into(std::string_view text, std::uint8_t* out, Base64Path path = Base64Path::Best);

// One unbroken run, padded, without line breaks.
std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace tapwright
