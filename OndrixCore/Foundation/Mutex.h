#pragma once
// A mutex the thread-safety analysis can follow, and the lock that holds it for a scope.
//
// `Mutex` is a std::mutex marked as a capability, so members declared
// `ONDRIX_GUARDED_BY(m_mutex)` are checked by the clang build. `MutexLock` holds it from its
// construction to its destruction, and may let go and take it again in between (unlock(),
// lock()); it meets the standard's BasicLockable, so std::condition_variable_any waits on it
// (a predicate that reads guarded members says so with ONDRIX_REQUIRES(m_mutex) after its
// parameter list). Both are thread-safe in the way std::mutex and std::unique_lock are.

#include "OndrixCore/Foundation/ThreadAnnotations.h"

#include <mutex>

namespace ondrix {

class ONDRIX_CAPABILITY("mutex") Mutex final
{
public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    void lock() ONDRIX_ACQUIRE() { m_mutex.lock(); }
    void unlock() ONDRIX_RELEASE() { m_mutex.unlock(); }
    bool try_lock() ONDRIX_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

class ONDRIX_SCOPED_CAPABILITY MutexLock final
{
public:
    explicit MutexLock(Mutex &mutex) ONDRIX_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() ONDRIX_RELEASE()
    {
        if (m_held)
            m_mutex.unlock();
    }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

    // Lets go of the mutex before the end of the scope (to call out, or to wait).
    void unlock() ONDRIX_RELEASE()
    {
        m_mutex.unlock();
        m_held = false;
    }
    // Takes it again after unlock().
    void lock() ONDRIX_ACQUIRE()
    {
        m_mutex.lock();
        m_held = true;
    }

private:
    Mutex &m_mutex;
    bool m_held = true;
};

} // namespace ondrix
