#pragma once
// A value behind its own lock. Thread-safe: share it by reference (std::shared_ptr) between
// threads. The lock is held only while the value is copied in or out, never across a call.

#include <mutex>

namespace ondrix {

template <typename T> class LockedValue final
{
public:
    explicit LockedValue(T value) : m_stored(std::move(value)) {}

    // A copy of the boxed value.
    T value() const
    {
        std::lock_guard lock(m_lock);
        return m_stored;
    }

    // Replaces the boxed value.
    void setSync(T value)
    {
        std::lock_guard lock(m_lock);
        m_stored = std::move(value);
    }

    // Same effect as setSync; kept so callers that must not block on other work read the same.
    void set(T value) { setSync(std::move(value)); }

private:
    T m_stored; // Guarded by m_lock.
    mutable std::mutex m_lock;
};

} // namespace ondrix
