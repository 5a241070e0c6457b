#pragma once
// One recognition task of a speech recognizer, as its owner sees it: it can be cancelled and
// waited for. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"

#include <condition_variable>
#include <stop_token>

namespace ondrix {

class RecognitionTask final
{
public:
    // Asks the task to end at once: it stops reading sound and reports nothing more, although a
    // result being handed over at this moment may still arrive. Returns at once.
    void cancel() { m_stop.request_stop(); }

    // Blocks until the task is over: its last result delivered, or it failed or was cancelled.
    // Returns false, still running, when `stop` is requested first.
    bool wait(std::stop_token stop = {})
    {
        MutexLock lock(m_mutex);
        return m_ended.wait(lock, stop, [this]() ONDRIX_REQUIRES(m_mutex) { return m_over; });
    }

    bool isOver() const
    {
        MutexLock lock(m_mutex);
        return m_over;
    }

    // For recognizers: the token their work on this task watches, and the mark that it is over.
    std::stop_token stopToken() const { return m_stop.get_token(); }
    void markOver()
    {
        {
            MutexLock lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
    }

private:
    std::stop_source m_stop;
    mutable Mutex m_mutex;
    std::condition_variable_any m_ended;
    bool m_over ONDRIX_GUARDED_BY(m_mutex) = false;
};

} // namespace ondrix
