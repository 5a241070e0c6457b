#pragma once
// Keys held in memory only, stored exactly as given (no trimming). Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/SecretStore.h"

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
    Mutex m_lock;
    std::unordered_map<SecretKey, std::string> m_values ONDRIX_GUARDED_BY(m_lock);
};

} // namespace ondrix
