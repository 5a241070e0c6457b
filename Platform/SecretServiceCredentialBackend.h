#pragma once
// Credentials as items of the freedesktop Secret Service (GNOME Keyring, KWallet, ...) on the
// session D-Bus, found by the attributes "service" and "account" (the generic schema that the
// secret-tool command also uses). Thread-safe. Every call blocks on D-Bus and may wait on an
// unlock prompt: never call it from the GUI thread.

#include "OndrixCore/Storage/CredentialBackend.h"

namespace ondrix {

class SecretServiceCredentialBackend final : public CredentialBackend
{
public:
    int32_t copyMatching(const CredentialQuery &query, std::string &data) override;
    int32_t update(const CredentialQuery &query, const std::string &data) override;
    // Stores into the default collection (the login keyring), which lives on this machine only.
    int32_t add(const CredentialQuery &query, const std::string &data,
                const std::string &label) override;
    int32_t remove(const CredentialQuery &query) override;
    std::optional<std::string> messageForStatus(int32_t status) const override;
};

} // namespace ondrix
