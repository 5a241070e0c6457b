#pragma once
// Keys as generic-password items of the user's keyring: service = the store's service name,
// account = the key's storage name, label "Ondrix " + storage name. Thread-safe; every call
// blocks on the credential back end, so never call it from the GUI thread.

#include "OndrixCore/Storage/CredentialBackend.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <memory>

namespace ondrix {

// A failed keyring call. Equal when the statuses are equal.
class KeychainError final : public Error
{
public:
    // The description is "Keyring error: " + `systemMessage`, or "status " + the number when
    // the back end has no text for it.
    KeychainError(int32_t status, const std::optional<std::string> &systemMessage);

    int32_t status;

    friend bool operator==(const KeychainError &a, const KeychainError &b)
    {
        return a.status == b.status;
    }
};

class KeychainSecretStore final : public SecretStore
{
public:
    // `backend` must not be null.
    KeychainSecretStore(std::string service, std::shared_ptr<CredentialBackend> backend);

    const std::string &service() const { return m_service; }

    // The item's value as UTF-8; nullopt when there is none, it is not valid UTF-8, or the
    // keyring cannot be read (locked, unavailable, access denied).
    std::optional<std::string> get(SecretKey key) override;

    // Stores the value trimmed of white space and line breaks: updates the existing item, or
    // adds one when there is none. A nullopt or blank value deletes the item (a missing item is
    // fine). Throws KeychainError with the back end's status on any other failure.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    std::string m_service;
    std::shared_ptr<CredentialBackend> m_backend;
};

} // namespace ondrix
