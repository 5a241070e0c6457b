#pragma once
// Reaps the children that nobody waits for any more (a program left running past its time-out,
// a launcher that outlives its wait), so that none stays a zombie once it exits. One thread
// serves the whole process: it sleeps in poll() on the children's exit descriptors (pidfds) and
// reaps each child as its descriptor turns readable.
//
// Thread-safe: adopt() may be called from any thread and never blocks.

#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/StopWake.h"
#include "OndrixCore/Foundation/ThreadOwner.h"

#include <condition_variable>
#include <cstddef>
#include <stop_token>
#include <sys/types.h>
#include <vector>

namespace ondrix {

class ChildReaper final
{
public:
    // The reaper of this process, started on first use; its thread is stopped and joined when
    // the program exits (children still running then are left to the system).
    static ChildReaper &shared();

    ChildReaper();
    ~ChildReaper();
    ChildReaper(const ChildReaper &) = delete;
    ChildReaper &operator=(const ChildReaper &) = delete;

    // Takes over a child that has not been reaped, with its exit descriptor, which the reaper
    // owns and closes from now on. Without one (-1: the kernel has no pidfds) the child is
    // looked at once a second instead. Never blocks.
    void adopt(pid_t pid, int exitFd);

    // How many adopted children have not been reaped yet.
    size_t pending() const;

    // Blocks until every child adopted so far has been reaped. False when `stop` came first.
    bool waitUntilNoneLeft(std::stop_token stop) const;

private:
    struct Child
    {
        pid_t pid;
        FileDescriptor exitFd;
    };

    void loop(std::stop_token stop);
    // Reaps the children that have exited. Reaper thread only.
    void reapExited();

    mutable Mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::vector<Child> m_children ONDRIX_GUARDED_BY(m_mutex);

    // Readable while adopted children wait to be looked at.
    const FileDescriptor m_adopted;
    const std::stop_source m_stop;
    const StopWake m_stopWake{m_stop.get_token()};
    ThreadOwner m_thread; // last: stopped and joined before the rest goes
};

} // namespace ondrix
