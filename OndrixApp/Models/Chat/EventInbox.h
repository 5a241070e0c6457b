#pragma once
// Where a reader thread leaves a stream's events for the GUI thread, in order. The reader asks for
// a wake-up of the GUI thread only for the first event of a batch, and for none while a view takes
// the events itself once a frame: a model streaming two hundred small deltas a second then costs
// the GUI thread no wake-up of its own beyond the frames it draws anyway. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"

#include <utility>
#include <vector>

namespace ondrix {

template <typename T> class EventInbox final
{
public:
    // Leaves `event`; true when the caller is to wake the GUI thread to take() the events.
    bool put(T event)
    {
        MutexLock lock(m_mutex);
        m_events.push_back(std::move(event));
        return askWake();
    }

    // Every event left since the last take, oldest first.
    std::vector<T> take()
    {
        MutexLock lock(m_mutex);
        m_wakeAsked = false;
        return std::exchange(m_events, {});
    }

    // While `taken`, someone takes the events once a frame, and put() asks for no wake-up. True
    // when that ends with events left waiting: the caller is to wake the GUI thread for them.
    bool setTakenEachFrame(bool taken)
    {
        MutexLock lock(m_mutex);
        m_takenEachFrame = taken;
        return !m_events.empty() && askWake();
    }

private:
    bool askWake() ONDRIX_REQUIRES(m_mutex)
    {
        if (m_takenEachFrame || m_wakeAsked)
            return false;
        m_wakeAsked = true;
        return true;
    }

    Mutex m_mutex;
    std::vector<T> m_events ONDRIX_GUARDED_BY(m_mutex);
    bool m_wakeAsked ONDRIX_GUARDED_BY(m_mutex) = false; // a wake-up is on its way
    bool m_takenEachFrame ONDRIX_GUARDED_BY(m_mutex) = false;
};

} // namespace ondrix
