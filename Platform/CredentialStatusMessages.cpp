/*
 * Turns a credential status code into one fixed English sentence for the user, by a single switch
 * that keeps no state.
 */
#include "Platform/CredentialStatusMessages.h"

#include "OndrixCore/Storage/CredentialBackend.h"

namespace ondrix {

std::optional<std::string> credentialStatusMessage(int32_t status)
{
    switch (status) {
    case CredentialStatus::success:
        return "No error.";
    case CredentialStatus::userCanceled:
        return "The keyring prompt was dismissed.";
    case CredentialStatus::notAvailable:
        return "No keyring is available. Keys need a desktop session with a Secret Service "
               "keyring (such as GNOME Keyring) running.";
    case CredentialStatus::itemNotFound:
        return "The item could not be found in the keyring.";
    case CredentialStatus::interactionNotAllowed:
        return "The keyring is locked.";
    case CredentialStatus::internalComponent:
        return "The keyring service reported an error.";
    // An unlisted status gives nullopt instead of a generic sentence, so a caller can tell it from
    // a known one and must check the result.
    default:
        return std::nullopt;
    }
}

} // namespace ondrix
