/*
 * Checks how hops and queued calls end when their owner lives, goes away or asks for a stop, using
 * real worker threads and the GUI event loop. The hop tests start work through onWorkerThread and
 * then process events on the test's thread, because a hop resumes only through that loop. Latches
 * fix the order between the threads, so an owner goes while the work is certainly running. State
 * captured by reference is shared with the workers, so each test waits for the hop's end before it
 * leaves that state's scope.
 */
#include "OndrixApp/Services/WorkerHop.h"
#include "tests/support/QtTestEnvironment.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ondrix;

namespace {

// How an awaited hop ended for the coroutine that awaited it.
struct Ending
{
    // Set last, after a value and after an exception alike, so once it is true the other two
    // fields are final.
    bool done = false;
    bool resumedWithValue = false;
    std::exception_ptr error;
};

// Callers drop the returned task: the coroutine starts at once, runs to its first suspension and
// goes on from the event loop. It writes through `ending`, which therefore has to live until
// `done` is set.
QCoro::Task<> awaitHop(QCoro::Task<int> hop, Ending *ending)
{
    try {
        const int value = co_await std::move(hop);
        (void)value;
        ending->resumedWithValue = true;
    } catch (...) {
        ending->error = std::current_exception();
    }
    ending->done = true;
}

bool endedWithOwnerGone(const Ending &ending)
{
    // Rethrowing a null exception_ptr is undefined, so a hop that ended without an error is
    // answered first.
    if (!ending.error)
        return false;
    try {
        std::rethrow_exception(ending.error);
    } catch (const OwnerGone &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Waits until its token is stopped, and says whether it was.
bool waitForStop(std::stop_token stop)
{
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // Nobody notifies and the predicate stays false, so the wait ends by a stop or after 20
    // seconds, with false in both cases; the token tells which it was. The limit turns a lost stop
    // into a failed check instead of a hang.
    return !never.wait_for(lock, stop, std::chrono::seconds(20), [] { return false; }) &&
           stop.stop_requested();
}

// An owner of either kind, which the test can destroy while the work runs.
struct OwnerCase
{
    const char *name;
    std::function<QCoro::Task<int>(std::function<int()>)> startHop;
    std::function<void()> destroyOwner;
};

} // namespace

TEST(WorkerHop, AnOwnerDestroyedWhileTheWorkRunsResumesNothingPastTheHop)
{
    auto object = std::make_unique<QObject>();
    auto shared = std::make_shared<int>(0);
    const OwnerCase cases[] = {
        {"QObject",
         [&](std::function<int()> work) { return onWorkerThread(object.get(), std::move(work)); },
         [&] { object.reset(); }},
        {"shared",
         [&](std::function<int()> work) {
             // Passing a weak_ptr leaves `shared` the only strong reference, so resetting it
             // really ends the owner.
             return onWorkerThread(std::weak_ptr<int>(shared), std::move(work));
         },
         [&] { shared.reset(); }},
    };
    for (const OwnerCase &owner : cases) {
        SCOPED_TRACE(owner.name);
        // `started` shows that the work is running before the owner goes, and `release` keeps it
        // from returning until the owner is gone. The 7 it then returns must not reach awaitHop.
        std::latch started(1);
        std::latch release(1);
        Ending ending;
        awaitHop(owner.startHop([&] {
            started.count_down();
            release.wait();
            return 7;
        }),
                 &ending);
        started.wait();
        owner.destroyOwner();
        release.count_down();
        ASSERT_TRUE(qttest::processEventsUntil([&] { return ending.done; }));
        EXPECT_FALSE(ending.resumedWithValue);
        EXPECT_TRUE(endedWithOwnerGone(ending));
    }
}

TEST(WorkerHop, ResumesOnTheGuiThreadWithTheResultWhileTheOwnerLives)
{
    QObject owner;
    QThread *guiThread = QThread::currentThread();
    QThread *workThread = nullptr;
    const int value = qttest::awaitTask(onWorkerThread(&owner, [&] {
        workThread = QThread::currentThread();
        return 42;
    }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(workThread, guiThread);
    EXPECT_EQ(QThread::currentThread(), guiThread);
}

TEST(WorkerHop, AStopReachesTheWorkWhileItWaits)
{
    auto object = std::make_unique<QObject>();
    auto shared = std::make_shared<int>(0);
    std::stop_source source;
    using StartHop =
        std::function<QCoro::Task<int>(std::function<int(std::stop_token)>, std::stop_token)>;
    const StartHop onObject = [&](std::function<int(std::stop_token)> work, std::stop_token stop) {
        return onWorkerThread(object.get(), std::move(work), std::move(stop));
    };
    const StartHop onShared = [&](std::function<int(std::stop_token)> work, std::stop_token stop) {
        return onWorkerThread(std::weak_ptr<int>(shared), std::move(work), std::move(stop));
    };
    // The two cases that only request a stop come first, because the later ones destroy the owners
    // they share.
    const struct
    {
        const char *name;
        const StartHop &startHop;
        std::function<void()> stopIt;
    } cases[] = {
        {"stop requested, QObject owner", onObject, [&] { source.request_stop(); }},
        {"stop requested, shared owner", onShared, [&] { source.request_stop(); }},
        {"QObject owner destroyed", onObject, [&] { object.reset(); }},
        {"shared owner destroyed", onShared, [&] { shared.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A stop source cannot be reset once stopped, so each case gets a new one. The lambdas
        // hold `source` by reference and so stop the current one.
        source = std::stop_source();
        std::latch started(1);
        std::atomic<bool> sawStop = false;
        Ending ending;
        awaitHop(c.startHop(
                     [&](std::stop_token stop) {
                         started.count_down();
                         sawStop = waitForStop(stop);
                         return 0;
                     },
                     source.get_token()),
                 &ending);
        started.wait();
        c.stopIt();
        // Processing events also delivers the stop for a destroyed shared owner: a timer on this
        // thread notices it within about 50 ms. The other cases request the stop inside stopIt()
        // itself.
        ASSERT_TRUE(qttest::processEventsUntil([&] { return ending.done; }));
        EXPECT_TRUE(sawStop);
    }
}

TEST(WorkerHop, WhatTheWorkThrowsReachesTheAwaitingCoroutine)
{
    QObject owner;
    try {
        // The return type is spelled out because a body that only throws would be deduced as void.
        // The exception crosses threads inside the hop's outcome and is rethrown here, as the
        // owner is still alive.
        qttest::awaitTask(onWorkerThread(
            &owner, []() -> int { throw std::runtime_error("the keyring is locked"); }));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "the keyring is locked");
    }
}

TEST(WorkerHop, ACallQueuedFromAWorkerIsDroppedWhenItsOwnerIsGone)
{
    auto object = std::make_unique<QObject>();
    auto shared = std::make_shared<int>(0);
    QThread *guiThread = QThread::currentThread();
    bool objectCallRan = false;
    bool sharedCallRan = false;
    bool ranOnGuiThread = false;
    // Joining before the resets keeps both owners alive while the calls are queued. No events are
    // processed in between, so both calls are still waiting when their owners go.
    std::thread([&] {
        postToGuiThread(object.get(), [&] { objectCallRan = true; });
        postToGuiThread(std::weak_ptr<int>(shared), [&] { sharedCallRan = true; });
    }).join();
    // Qt discards the calls queued to a destroyed QObject. The shared owner's call is queued to
    // the application instead, so it is delivered but finds that lock() gives null.
    object.reset();
    shared.reset();

    // A later call for a living owner runs, on the GUI thread; the dropped ones have had their
    // chance by then.
    QObject living;
    bool livingCallRan = false;
    std::thread([&] {
        postToGuiThread(&living, [&] {
            livingCallRan = true;
            ranOnGuiThread = QThread::currentThread() == guiThread;
        });
    }).join();
    ASSERT_TRUE(qttest::processEventsUntil([&] { return livingCallRan; }));
    EXPECT_TRUE(ranOnGuiThread);
    EXPECT_FALSE(objectCallRan);
    EXPECT_FALSE(sharedCallRan);
}

TEST(WorkerHop, TellsTheGuiThreadFromAWorker)
{
    EXPECT_TRUE(onGuiThread());
    // Starts as true so that only the worker's answer can make the check pass. This needs a
    // running application, since onGuiThread() is true on any thread without one.
    bool onWorker = true;
    std::thread([&] { onWorker = onGuiThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(WorkerHop, WorkRunsWhileEveryThreadOfQtsGlobalPoolIsBlocked)
{
    // Qt paints large and translucent fills on its global pool: work that blocked there would
    // stop the painting, and work queued behind blocked work there would never start.
    QThreadPool *global = QThreadPool::globalInstance();
    // Lets the pool go at the end, also when the test fails.
    struct Occupation
    {
        std::latch release{1};
        ~Occupation()
        {
            // The release has to come before the wait, or the blocked tasks would never finish.
            // The wait keeps the latch alive until no task uses it.
            release.count_down();
            QThreadPool::globalInstance()->waitForDone();
        }
    } occupation;
    const int threads = global->maxThreadCount();
    // One task per thread: with 8 threads, 8 tasks count down and then block, so the wait below
    // returns only when no thread of the pool is free.
    std::latch occupied(threads);
    for (int i = 0; i < threads; ++i) {
        global->start([&] {
            occupied.count_down();
            occupation.release.wait();
        });
    }
    occupied.wait();

    QObject owner;
    // Starts as true, so the check passes only if the work ran and found itself outside the global
    // pool.
    std::atomic<bool> ranOnGlobalPool = true;
    const int value = qttest::awaitTask(onWorkerThread(&owner, [&] {
        ranOnGlobalPool = global->contains(QThread::currentThread());
        return 5;
    }));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(ranOnGlobalPool);
}
