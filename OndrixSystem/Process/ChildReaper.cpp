#include "OndrixSystem/Process/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondrix {

namespace {

// How often children without an exit descriptor are looked at.
constexpr int kTickMilliseconds = 1000;

// Reaps `pid` if it has exited. True once it is gone (reaped here or by someone else).
bool reaped(pid_t pid)
{
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result == pid || (result < 0 && errno == ECHILD);
}

} // namespace

ChildReaper &ChildReaper::shared()
{
    static ChildReaper reaper;
    return reaper;
}

ChildReaper::ChildReaper() : m_adopted(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread.start([this](std::stop_token stop) { loop(stop); }, m_stop);
}

ChildReaper::~ChildReaper() = default;

void ChildReaper::adopt(pid_t pid, int exitFd)
{
    FileDescriptor descriptor(exitFd);
    if (pid <= 0 || reaped(pid))
        return;
    {
        MutexLock lock(m_mutex);
        m_children.push_back(Child{pid, std::move(descriptor)});
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_adopted.get(), &one, sizeof one);
}

size_t ChildReaper::pending() const
{
    MutexLock lock(m_mutex);
    return m_children.size();
}

bool ChildReaper::waitUntilNoneLeft(std::stop_token stop) const
{
    MutexLock lock(m_mutex);
    return m_changed.wait(lock, stop,
                          [this]() ONDRIX_REQUIRES(m_mutex) { return m_children.empty(); });
}

void ChildReaper::loop(std::stop_token stop)
{
    std::vector<pollfd> watched;
    while (!stop.stop_requested()) {
        watched.assign({{m_stopWake.fd(), POLLIN, 0}, {m_adopted.get(), POLLIN, 0}});
        bool ticking = !m_adopted.isValid() || !m_stopWake.isValid();
        {
            // Only this thread removes children, so their descriptors stay open while polled.
            MutexLock lock(m_mutex);
            for (const Child &child : m_children) {
                watched.push_back({child.exitFd.get(), POLLIN, 0});
                ticking = ticking || !child.exitFd.isValid();
            }
        }
        const int ready = ::poll(watched.data(), watched.size(), ticking ? kTickMilliseconds : -1);
        if (ready < 0 && errno != EINTR)
            return; // cannot happen with valid arguments; never spin
        if (watched[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t consumed = ::read(m_adopted.get(), &count, sizeof count);
        }
        reapExited();
    }
}

void ChildReaper::reapExited()
{
    std::vector<Child> gone;
    {
        MutexLock lock(m_mutex);
        // waitpid with WNOHANG never blocks, so it may run under the lock; a handful of children
        // at most are waiting here at any time.
        const auto kept = std::partition(m_children.begin(), m_children.end(),
                                         [](const Child &child) { return !reaped(child.pid); });
        gone.assign(std::make_move_iterator(kept), std::make_move_iterator(m_children.end()));
        m_children.erase(kept, m_children.end());
    }
    if (!gone.empty())
        m_changed.notify_all();
    // `gone` closes the exit descriptors here, outside the lock.
}

} // namespace ondrix
