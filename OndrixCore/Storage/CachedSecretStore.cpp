#include "OndrixCore/Storage/CachedSecretStore.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

CachedSecretStore::CachedSecretStore(std::shared_ptr<SecretStore> base) : m_base(std::move(base)) {}

std::optional<std::string> CachedSecretStore::get(SecretKey key)
{
    {
        MutexLock lock(m_lock);
        auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;
    }
    // Two first reads of one key may both reach the wrapped store; they get the same answer,
    // which is cheaper than making every other key wait on a slow keyring.
    std::optional<std::string> answer = m_base->get(key);
    MutexLock lock(m_lock);
    m_cache[key] = answer;
    return answer;
}

void CachedSecretStore::set(std::optional<std::string> value, SecretKey key)
{
    m_base->set(value, key);
    std::optional<std::string> remembered;
    if (value) {
        std::string trimmed = trimmingWhitespaceAndNewlines(*value);
        if (!trimmed.empty())
            remembered = std::move(trimmed);
    }
    MutexLock lock(m_lock);
    m_cache[key] = std::move(remembered);
}

} // namespace ondrix
