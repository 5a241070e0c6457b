#pragma once
// The one way an object owns threads. Each thread runs a body with a stop token; the owner
// stops and joins them all when asked (stopAll) and when it is destroyed. A thread whose body
// returns on its own is joined by the next of its threads to end (or by stopAll or the
// destructor), so threads of a long-lived owner never pile up and nothing polls for them.
//
// A thread cannot join itself. When stopAll() runs on one of the owner's own threads (a
// scheduler stopped from inside its own check), that thread's handle is parked: its stop is
// requested, and it is joined once it has ended. Destroying the owner from one of its own
// threads is a programming error: it asserts in Debug; in other builds that thread is let go
// (detached) rather than dead-locking, and whatever it touches afterwards is the caller's fault.
//
// Thread-safe: every member may be called from any thread, its own threads included. An object
// that owns threads declares its ThreadOwner last, so the threads are joined before anything
// they use is destroyed, and stops them before its other members go. No lock of the owner is
// held while a body runs, while a stop is requested or while a thread is joined.

#include "OndrixCore/Foundation/Mutex.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ondrix {

class ThreadOwner final
{
public:
    // The work of one thread. It must not throw: catch inside and turn a failure into the
    // owner's own result. It should return soon after `stop` is requested.
    using Body = std::function<void(std::stop_token stop)>;

    ThreadOwner();
    // stopAll(). Must not run on one of this owner's threads (see above).
    ~ThreadOwner();
    ThreadOwner(const ThreadOwner &) = delete;
    ThreadOwner &operator=(const ThreadOwner &) = delete;

    // Runs `body` on a new thread with `stop`'s token, and returns `stop`: requesting it asks
    // that thread alone to stop, without waiting for it. stopAll() and the destructor request it
    // too. Throws std::system_error, starting nothing, when the system gives no thread.
    std::stop_source start(Body body, std::stop_source stop = {});

    // Requests the stop of every thread, then waits for each to end; the calling thread, when
    // it is one of them, is parked instead of joined. Threads may be started again afterwards.
    void stopAll();

    // Whether the calling thread is one of this owner's threads that has not been joined.
    bool isOwnThread() const;

private:
    struct Entry
    {
        std::thread thread;
        std::stop_source stop;
    };
    // Shared with every thread, so a thread that ends after a forbidden destruction finds it.
    struct State
    {
        Mutex mutex;
        std::map<std::thread::id, Entry> running ONDRIX_GUARDED_BY(mutex);
        // The handle of the thread that ended last, joined by the next one to end.
        std::optional<Entry> ended ONDRIX_GUARDED_BY(mutex);
    };

    // The last step of each thread, after its body: hands its own handle on to be joined.
    static void retire(const std::shared_ptr<State> &state);
    // Takes every handle out, requests every stop, joins all but the caller's own, which is
    // given back (parked) or, when `letGoOfOwn`, detached.
    void stopAndJoin(bool letGoOfOwn);

    const std::shared_ptr<State> m_state;
};

} // namespace ondrix
