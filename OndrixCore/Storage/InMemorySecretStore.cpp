/*
 * Keeps keys in a map behind one lock. The lock is held until get() has copied the string out, so
 * a concurrent set() cannot change or erase it midway.
 */
#include "OndrixCore/Storage/InMemorySecretStore.h"

namespace ondrix {

InMemorySecretStore::InMemorySecretStore(std::unordered_map<SecretKey, std::string> values)
    : m_values(std::move(values))
{}

std::optional<std::string> InMemorySecretStore::get(SecretKey key)
{
    MutexLock lock(m_lock);
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void InMemorySecretStore::set(std::optional<std::string> value, SecretKey key)
{
    MutexLock lock(m_lock);
    if (value)
        m_values[key] = std::move(*value);
    else
        m_values.erase(key);
}

} // namespace ondrix
