#include "OndrixCore/Storage/ChainedSecretStore.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/EnvironmentSecretStore.h"

#include <exception>

namespace ondrix {

namespace {

// What a store answers for `key` that would be in force over any later store.
std::optional<std::string> answerInForce(SecretStore &store, SecretKey key)
{
    std::optional<std::string> answer = store.get(key);
    if (answer && answer->empty())
        return std::nullopt;
    return answer;
}

} // namespace

ChainedSecretStore::ChainedSecretStore(std::vector<std::shared_ptr<SecretStore>> stores)
    : m_stores(std::move(stores))
{}

std::optional<std::string> ChainedSecretStore::get(SecretKey key)
{
    for (const auto &store : m_stores) {
        if (std::optional<std::string> answer = answerInForce(*store, key))
            return answer;
    }
    return std::nullopt;
}

void ChainedSecretStore::set(std::optional<std::string> value, SecretKey key)
{
    const bool isDeletion = !value || value->empty();
    const std::string wanted = isDeletion ? std::string() : trimmingWhitespaceAndNewlines(*value);
    std::exception_ptr firstError;
    std::exception_ptr stillInForce; // the refusal of a store that goes on answering
    bool deletedSomewhere = false;

    for (const auto &store : m_stores) {
        if (dynamic_cast<EnvironmentSecretStore *>(store.get()))
            continue;
        try {
            store->set(isDeletion ? std::nullopt : value, key);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
            // Reads ask this store before the later ones: if it refused yet still answers with
            // another key, that key stays in force now and after a restart, whatever a later
            // store accepts. The user must hear of it rather than be told it worked.
            const std::optional<std::string> held = answerInForce(*store, key);
            if (held && (isDeletion || *held != wanted)) {
                if (!isDeletion)
                    throw;
                if (!stillInForce)
                    stillInForce = std::current_exception();
            }
            continue;
        }
        if (!isDeletion)
            return;
        deletedSomewhere = true;
    }

    if (stillInForce)
        std::rethrow_exception(stillInForce);
    if (isDeletion && deletedSomewhere)
        return;
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace ondrix
