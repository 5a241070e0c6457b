#pragma once
// Standard Base64 (RFC 4648, with padding). Pure functions; thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

std::string base64Encode(std::string_view bytes);

// Decodes padded or unpadded Base64; white space is skipped. nullopt on any other character.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace ondrix
