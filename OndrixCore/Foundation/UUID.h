#pragma once
// A random (version 4) universally unique identifier. A plain value.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

struct UUID
{
    std::array<uint8_t, 16> bytes{};

    // A new random identifier from the system's random source.
    static UUID random();

    // Reads the 8-4-4-4-12 hexadecimal form in either case; nullopt for anything else.
    static std::optional<UUID> parse(std::string_view text);

    // The upper-case 8-4-4-4-12 form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string string() const;

    auto operator<=>(const UUID &) const = default;
};

} // namespace ondrix
