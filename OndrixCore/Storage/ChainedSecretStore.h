#pragma once
// Several stores asked in order: a read takes the first non-empty answer, a write lands in the
// first store that accepts it, a deletion goes to every store. Environment stores are never
// written. Thread-safe as far as its stores are (the list itself never changes).

#include "OndrixCore/Storage/SecretStore.h"

#include <memory>
#include <vector>

namespace ondrix {

class ChainedSecretStore final : public SecretStore
{
public:
    // No store may be null.
    explicit ChainedSecretStore(std::vector<std::shared_ptr<SecretStore>> stores);

    const std::vector<std::shared_ptr<SecretStore>> &stores() const { return m_stores; }

    // The first answer, in order, that is present and not empty.
    std::optional<std::string> get(SecretKey key) override;

    // A value that is nullopt or "" (untrimmed) is a deletion, anything else a write.
    // Environment stores are skipped. A write stops at the first store that accepts it; a
    // deletion goes to every store and succeeds when one accepted it. Otherwise throws the first
    // store's error; with no error and no store that accepted, does nothing.
    // A store that refuses while it still answers with another key for `key` would keep that
    // key in force over every later store, so the call then fails with that store's error: a
    // write stops there, and a deletion, having reached every store, throws it at the end.
    void set(std::optional<std::string> value, SecretKey key) override;

private:
    const std::vector<std::shared_ptr<SecretStore>> m_stores;
};

} // namespace ondrix
