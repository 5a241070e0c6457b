/*
 * Builds the failures of the Discord control, pairing a Kind that code can test with a finished
 * text that can be shown as it is.
 */
#include "OndrixSystem/Discord/DiscordConversationError.h"

namespace ondrix {

DiscordConversationError DiscordConversationError::conversationNotOpen(const std::string &name)
{
    return DiscordConversationError(Kind::conversationNotOpen,
                                    "Discord did not open the direct message with " + name + ".");
}

DiscordConversationError DiscordConversationError::messageBoxNotFound(const std::string &name)
{
    return DiscordConversationError(Kind::messageBoxNotFound,
                                    "Could not find the message box for @" + name + ".");
}

// The text is passed on unchanged, be it a script's output or a failed step with its AX code, so
// it must make sense to the user without further wording.
DiscordConversationError DiscordConversationError::accessibility(std::string message)
{
    return DiscordConversationError(Kind::accessibility, std::move(message));
}

DiscordConversationError DiscordConversationError::accessibilityNotGranted()
{
    return DiscordConversationError(
        Kind::accessibilityNotGranted,
        "Ondrix needs the desktop's accessibility bus (AT-SPI) to control Discord.");
}

DiscordConversationError DiscordConversationError::discordNotRunning()
{
    return DiscordConversationError(Kind::discordNotRunning, "Discord is not running.");
}

} // namespace ondrix
