#pragma once
// The Discord conversation controller's failures, each with the text the user reads.
// Immutable values; safe to share between threads.

#include "OndrixCore/Foundation/Error.h"

#include <string>

namespace ondrix {

class DiscordConversationError final : public Error
{
public:
    enum class Kind {
        conversationNotOpen,
        messageBoxNotFound,
        accessibility,
        accessibilityNotGranted,
        discordNotRunning
    };

    // "Discord did not open the direct message with <name>."
    static DiscordConversationError conversationNotOpen(const std::string &name);
    // "Could not find the message box for @<name>."
    static DiscordConversationError messageBoxNotFound(const std::string &name);
    // The message itself.
    static DiscordConversationError accessibility(std::string message);
    static DiscordConversationError accessibilityNotGranted();
    static DiscordConversationError discordNotRunning();

    Kind kind() const { return m_kind; }

private:
    DiscordConversationError(Kind kind, std::string description)
        : Error(std::move(description)), m_kind(kind)
    {}

    Kind m_kind;
};

} // namespace ondrix
