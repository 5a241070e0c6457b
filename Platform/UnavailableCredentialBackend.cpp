#include "Platform/UnavailableCredentialBackend.h"

#include "Platform/CredentialStatusMessages.h"

namespace ondrix {

int32_t UnavailableCredentialBackend::copyMatching(const CredentialQuery &, std::string &)
{
    return CredentialStatus::notAvailable;
}

int32_t UnavailableCredentialBackend::update(const CredentialQuery &, const std::string &)
{
    return CredentialStatus::notAvailable;
}

int32_t UnavailableCredentialBackend::add(const CredentialQuery &, const std::string &,
                                          const std::string &)
{
    return CredentialStatus::notAvailable;
}

int32_t UnavailableCredentialBackend::remove(const CredentialQuery &)
{
    return CredentialStatus::notAvailable;
}

std::optional<std::string> UnavailableCredentialBackend::messageForStatus(int32_t status) const
{
    return credentialStatusMessage(status);
}

} // namespace ondrix
