#pragma once
// The credential back end of a machine without a reachable keyring: reads find nothing and
// writes fail with "not available", so the keychain store refuses and the secret chain falls
// through to the secrets file. Thread-safe; never blocks.

#include "OndrixCore/Storage/CredentialBackend.h"

namespace ondrix {

class UnavailableCredentialBackend final : public CredentialBackend
{
public:
    int32_t copyMatching(const CredentialQuery &query, std::string &data) override;
    int32_t update(const CredentialQuery &query, const std::string &data) override;
    int32_t add(const CredentialQuery &query, const std::string &data,
                const std::string &label) override;
    int32_t remove(const CredentialQuery &query) override;
    std::optional<std::string> messageForStatus(int32_t status) const override;
};

} // namespace ondrix
