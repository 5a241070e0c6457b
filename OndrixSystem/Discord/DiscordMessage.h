#pragma once
// One message read from a Discord conversation. Plain value.

#include <string>

namespace ondrix {

struct DiscordMessage
{
    std::string sender;
    std::string text;
    // Identifies the message and carries its time: "sender|9:41|text" when read from a message
    // row's description, or the row's texts joined by the unit separator (code 31).
    std::string fingerprint;

    friend bool operator==(const DiscordMessage &, const DiscordMessage &) = default;
};

} // namespace ondrix
