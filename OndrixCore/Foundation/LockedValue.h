#pragma once
// A value behind its own lock. Thread-safe: share it by reference (std::shared_ptr) between
// threads. The lock is held only while the value is copied in or out, never across a call.

#include "OndrixCore/Foundation/Mutex.h"

#include <utility>

namespace ondrix {

template <typename T> class LockedValue final
{
public:
    explicit LockedValue(T value) : m_stored(std::move(value)) {}

    // A copy of the boxed value.
    T value() const
    {
        MutexLock lock(m_mutex);
        return m_stored;
    }

    // Replaces the boxed value.
    void set(T value)
    {
        MutexLock lock(m_mutex);
        m_stored = std::move(value);
    }

private:
    mutable Mutex m_mutex;
    T m_stored ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
