#include "OndrixCore/Storage/ChainedSecretStore.h"

#include "OndrixCore/Storage/EnvironmentSecretStore.h"

#include <exception>

namespace ondrix {

ChainedSecretStore::ChainedSecretStore(std::vector<std::shared_ptr<SecretStore>> stores)
    : m_stores(std::move(stores))
{}

std::optional<std::string> ChainedSecretStore::get(SecretKey key)
{
    for (const auto &store : m_stores) {
        std::optional<std::string> answer = store->get(key);
        if (answer && !answer->empty())
            return answer;
    }
    return std::nullopt;
}

void ChainedSecretStore::set(std::optional<std::string> value, SecretKey key)
{
    const bool isDeletion = !value || value->empty();
    std::exception_ptr firstError;
    bool deletedSomewhere = false;

    for (const auto &store : m_stores) {
        if (dynamic_cast<EnvironmentSecretStore *>(store.get()))
            continue;
        try {
            store->set(isDeletion ? std::nullopt : value, key);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
            continue;
        }
        if (!isDeletion)
            return;
        deletedSomewhere = true;
    }

    if (isDeletion && deletedSomewhere)
        return;
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace ondrix
