#pragma once
// Remembers, per key, what another store answered (a miss included), so the wrapped store is
// read at most once per key for the life of the object; its own writes update the memory
// directly. A key changed behind the program's back is seen only by a new object.
// Thread-safe. The lock is never held while the wrapped store is called, so a slow read of one
// key does not hold up cache hits of the others.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <memory>
#include <unordered_map>

namespace ondrix {

class CachedSecretStore final : public SecretStore
{
public:
    // `base` must not be null.
    explicit CachedSecretStore(std::shared_ptr<SecretStore> base);

    const std::shared_ptr<SecretStore> &base() const { return m_base; }

    // The remembered answer; asks the wrapped store only the first time.
    std::optional<std::string> get(SecretKey key) override;

    // Passes the value to the wrapped store, rethrowing its error with the memory untouched.
    // On success remembers the trimmed value, or a miss when it is blank or nullopt.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    std::shared_ptr<SecretStore> m_base;
    Mutex m_lock;
    // nullopt records a known miss.
    std::unordered_map<SecretKey, std::optional<std::string>> m_cache ONDRIX_GUARDED_BY(m_lock);
};

} // namespace ondrix
