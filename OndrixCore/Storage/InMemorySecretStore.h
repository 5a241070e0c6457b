#pragma once
// Keys held in memory only, stored exactly as given (no trimming). Thread-safe.

#include "OndrixCore/Storage/SecretStore.h"

#include <mutex>
#include <unordered_map>

namespace ondrix {

class InMemorySecretStore final : public SecretStore
{
public:
    explicit InMemorySecretStore(std::unordered_map<SecretKey, std::string> values = {});

    // The stored string unchanged, an empty one included.
    std::optional<std::string> get(SecretKey key) override;
    // Stores the value as given, or removes the key for nullopt. Never throws.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    std::unordered_map<SecretKey, std::string> m_values; // Guarded by m_lock.
    std::mutex m_lock;
};

} // namespace ondrix
