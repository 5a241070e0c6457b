#pragma once
// A place that can hold the program's keys. Implementations are safe to call from any thread.
// Calls may block (a keyring round trip, a file read): never call them from the GUI thread.
// Shared as std::shared_ptr<SecretStore>.

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Values/SecretKey.h"

#include <optional>
#include <string>

namespace ondrix {

class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The stored key, or nullopt. Never throws: any failure reads as no key.
    virtual std::optional<std::string> get(SecretKey key) = 0;

    // Stores `value` under `key`; nullopt deletes it. Each store says how it treats blank values.
    // Throws the store's error when the value cannot be stored.
    virtual void set(std::optional<std::string> value, SecretKey key) = 0;
};

// Thrown by a store that only reads (the environment).
class ReadOnlyStoreError final : public Error
{
public:
    ReadOnlyStoreError() : Error("This secret store is read-only.") {}
};

} // namespace ondrix
