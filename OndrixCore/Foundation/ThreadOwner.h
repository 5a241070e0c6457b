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

#include <concepts>
#include <condition_variable>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

namespace ondrix {

class ThreadOwner final
{
public:
    ThreadOwner();
    // stopAll(). Must not run on one of this owner's threads (see above).
    ~ThreadOwner();
    ThreadOwner(const ThreadOwner &) = delete;
    ThreadOwner &operator=(const ThreadOwner &) = delete;

    // Runs `body(token)` on a new thread with `stop`'s token, and returns `stop`: requesting it
    // asks that thread alone to stop, without waiting for it. stopAll() and the destructor
    // request it too. The body (moved in; it may be move-only) must not throw: it catches and
    // turns a failure into its owner's own result. It should return soon after the stop.
    // Throws std::system_error, starting nothing, when the system gives no thread.
    template <typename Body>
    requires std::invocable<Body &, std::stop_token> std::stop_source
    start(Body body, std::stop_source stop = {})
    {
        MutexLock lock(m_state->mutex);
        // Made and filed under the lock: the thread's retire() waits for it, so it always finds
        // its own handle in place.
        std::thread thread(
            [state = m_state, body = std::move(body), token = stop.get_token()]() mutable {
                body(token);
                retire(state);
            });
        const std::thread::id id = thread.get_id();
        m_state->running.emplace(id, Entry{std::move(thread), stop});
        return stop;
    }

    // Requests the stop of every thread, then waits for each to end, also for those that an
    // overlapping call took to join. The calling thread, when it is one of them, is parked
    // instead of joined (or left to the call that took it) and waits for no other. Threads may
    // be started again afterwards.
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
        std::condition_variable_any joined;
        std::map<std::thread::id, Entry> running ONDRIX_GUARDED_BY(mutex);
        // The handle of the thread that ended last, joined by the next one to end.
        std::optional<Entry> ended ONDRIX_GUARDED_BY(mutex);
        // The threads that stopAll() calls have taken and not joined yet.
        std::multiset<std::thread::id> joining ONDRIX_GUARDED_BY(mutex);
    };

    // The last step of each thread, after its body: hands its own handle on to be joined.
    static void retire(const std::shared_ptr<State> &state);
    // Takes every handle out, requests every stop, joins all but the caller's own, which is
    // given back (parked) or, when `letGoOfOwn`, detached.
    void stopAndJoin(bool letGoOfOwn);

    const std::shared_ptr<State> m_state;
};

} // namespace ondrix
