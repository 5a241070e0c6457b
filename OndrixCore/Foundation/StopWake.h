#pragma once
// A descriptor that polls readable once a stop is requested, so that a thread waiting in poll()
// on other descriptors (a pipe, a timer, a child's exit) also wakes up when it is stopped.
// wake() makes it readable by hand, for owners that end such a wait themselves.
//
// Thread-safe: the stop, and wake(), may come from any thread while the owner polls fd().
// Once readable it stays readable until drain(). Destroying it waits for a stop callback that is
// running on another thread, and only then closes the descriptor, so a late stop can never write
// into a file that reused its number.

#include "OndrixCore/Foundation/FileDescriptor.h"

#include <stop_token>

namespace ondrix {

class StopWake final
{
public:
    // Makes the descriptor, readable at once when `stop` is already requested. Never throws:
    // when the kernel gives no descriptor, isValid() is false and fd() is -1 (poll() skips a
    // negative descriptor), and the caller must notice a stop some other way.
    explicit StopWake(std::stop_token stop = {});
    StopWake(const StopWake &) = delete;
    StopWake &operator=(const StopWake &) = delete;

    int fd() const { return m_fd.get(); }
    bool isValid() const { return m_fd.isValid(); }

    // Makes the descriptor readable, as a stop does.
    void wake() const;

    // Makes it unreadable again, for an owner whose thread is woken for more than its stop (new
    // work) and waits again afterwards. A stop's wake-up is drained with the others, so the owner
    // looks at its stop token after draining and before it waits again.
    void drain() const;

private:
    struct Wake
    {
        int fd;
        void operator()() const noexcept;
    };

    // Declared before the callback, so it is closed only after the callback is gone.
    FileDescriptor m_fd;
    std::stop_callback<Wake> m_callback;
};

} // namespace ondrix
