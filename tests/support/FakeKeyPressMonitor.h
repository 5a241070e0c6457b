#pragma once
// A desktop key monitor whose key presses the test makes (header only). press() calls the
// handler at once on the calling thread, the way the real monitor calls it on its own; presses
// while stopped reach nobody. Records how often it was started and stopped. Thread-safe.

#include "Platform/KeyPressMonitor.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ondrix::test {

class FakeKeyPressMonitor final : public KeyPressMonitor
{
public:
    // What the test sees of every monitor a factory made, also after the monitor is gone.
    struct Log
    {
        std::mutex mutex;
        Handler handler;     // Guarded by mutex. The running monitor's; empty when none runs.
        int starts = 0;      // Guarded by mutex.
        int stops = 0;       // Guarded by mutex.
        bool refuse = false; // Guarded by mutex. start() fails, as on a desktop without events.

        // Presses a key on the running monitor, if any; returns whether one was running.
        bool press(uint16_t macKeyCode)
        {
            Handler handler;
            {
                std::lock_guard lock(mutex);
                handler = this->handler;
            }
            if (!handler)
                return false;
            handler(macKeyCode);
            return true;
        }

        bool running()
        {
            std::lock_guard lock(mutex);
            return bool(handler);
        }
    };

    explicit FakeKeyPressMonitor(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    ~FakeKeyPressMonitor() override { stop(); }

    bool start(Handler handler) override
    {
        std::lock_guard lock(m_log->mutex);
        if (m_running || m_log->refuse)
            return false;
        m_running = true;
        ++m_log->starts;
        m_log->handler = std::move(handler);
        return true;
    }

    void stop() override
    {
        std::lock_guard lock(m_log->mutex);
        if (!m_running)
            return;
        m_running = false;
        ++m_log->stops;
        m_log->handler = {};
    }

private:
    std::shared_ptr<Log> m_log;
    bool m_running = false; // Guarded by m_log->mutex.
};

} // namespace ondrix::test
