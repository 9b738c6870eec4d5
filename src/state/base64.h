// Unpadded URL-safe Base64 (letters, digits, '-' and '_'), the alphabet of patch codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaphon {

// Encodes `bytes` without '=' padding. Never fails.
std::string base64url_encode(std::string_view bytes);

// Strict decoder for the unpadded form. Rejects (nothing) any character
// outside the URL-safe alphabet ('=' included), a length that leaves a
// single character in the last group, and non-zero bits in the unused low
// bits of the last character, so every accepted text has exactly one
// byte string and re-encodes to itself.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace tessaphon
