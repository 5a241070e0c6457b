#pragma once
// Test-only: a secret store that holds every call while its gate is closed, as a locked keyring
// does while it waits on its password dialog, and then answers from the store it wraps. Tests
// close the gate, drive the windows, see how many calls wait, and open it. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/ThreadAnnotations.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ondrix::test {

class GatedSecretStore final : public SecretStore
{
public:
    explicit GatedSecretStore(std::shared_ptr<SecretStore> inner) : m_inner(std::move(inner)) {}

    // Opens the gate at destruction, so no worker stays held.
    ~GatedSecretStore() override { open(); }

    void close()
    {
        MutexLock lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        {
            MutexLock lock(m_mutex);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    // How many calls wait at the gate now.
    size_t waiting() const
    {
        MutexLock lock(m_mutex);
        return m_waiting;
    }

    std::optional<std::string> get(SecretKey key) override
    {
        pass();
        return m_inner->get(key);
    }
    void set(std::optional<std::string> value, SecretKey key) override
    {
        pass();
        m_inner->set(std::move(value), key);
    }

private:
    void pass()
    {
        MutexLock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [this]() ONDRIX_REQUIRES(m_mutex) { return !m_closed; });
        --m_waiting;
    }

    const std::shared_ptr<SecretStore> m_inner;
    mutable Mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_closed ONDRIX_GUARDED_BY(m_mutex) = false;
    size_t m_waiting ONDRIX_GUARDED_BY(m_mutex) = 0;
};

} // namespace ondrix::test
