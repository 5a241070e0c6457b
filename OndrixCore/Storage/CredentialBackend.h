#pragma once
// The per-user credential store under the keychain secret store: generic-password items found
// by service and account, with an update-else-add write and a delete. Every call answers with a
// status code (0 for success) so the store above can tell "no such item" from a real failure.
//
// Implementations are thread-safe. Every call may block on inter-process messages, and on a
// desktop an unlock prompt can keep it waiting on the user: never call it from the GUI thread.
// The Secret Service implementation and the factory that picks one live in Platform/.

#include <cstdint>
#include <optional>
#include <string>

namespace ondrix {

// Status codes of credential calls. The values are the platform keychain's own numbers, so a
// status means the same whatever back end produced it.
namespace CredentialStatus {
inline constexpr int32_t success = 0;
inline constexpr int32_t userCanceled = -128;   // the user dismissed a prompt
inline constexpr int32_t notAvailable = -25291; // no keyring can be reached
inline constexpr int32_t itemNotFound = -25300;
inline constexpr int32_t interactionNotAllowed = -25308; // the keyring is locked
inline constexpr int32_t internalComponent = -26276;     // any other failure of the back end
} // namespace CredentialStatus

// The attributes that identify one item.
struct CredentialQuery
{
    std::string service;
    std::string account;
};

class CredentialBackend
{
public:
    virtual ~CredentialBackend() = default;

    // Reads the secret bytes of the first matching item into `data`.
    // Returns success, itemNotFound, or the status of the failure.
    virtual int32_t copyMatching(const CredentialQuery &query, std::string &data) = 0;

    // Replaces only the secret bytes of an existing matching item.
    // Returns itemNotFound when there is none (nothing is created).
    virtual int32_t update(const CredentialQuery &query, const std::string &data) = 0;

    // Creates a new item with the query's attributes, the secret and a human-readable label.
    // The item is kept on this machine only and is readable once the user's keyring is unlocked.
    virtual int32_t add(const CredentialQuery &query, const std::string &data,
                        const std::string &label) = 0;

    // Deletes every matching item. Returns itemNotFound when there was none.
    virtual int32_t remove(const CredentialQuery &query) = 0;

    // The back end's text for a status, or nullopt when it has none.
    virtual std::optional<std::string> messageForStatus(int32_t status) const = 0;
};

} // namespace ondrix
