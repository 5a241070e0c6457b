#pragma once
// Read-only keys from a snapshot of the process environment (ANTHROPIC_API_KEY, ...), taken
// when the object is made, so variables set later are not seen. Thread-safe (immutable).

#include "OndrixCore/Storage/SecretStore.h"

#include <map>

namespace ondrix {

class EnvironmentSecretStore final : public SecretStore
{
public:
    explicit EnvironmentSecretStore(std::map<std::string, std::string> environment);

    // A snapshot of this process's environment as it is now.
    static std::map<std::string, std::string> processEnvironment();

    // The variable that holds a key: ANTHROPIC_API_KEY, ..., ONDRIX_CUSTOM_API_KEY.
    static std::string variable(SecretKey key);

    const std::map<std::string, std::string> &environment() const { return m_environment; }

    // The variable's value when present and not empty, untrimmed; otherwise nullopt.
    std::optional<std::string> get(SecretKey key) override;

    // Always throws ReadOnlyStoreError.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    const std::map<std::string, std::string> m_environment;
};

} // namespace ondrix
