/*
 * Runs ThreadOwner with real threads and checks who is stopped, who is joined and who must not
 * wait. Latches and a promise bring the threads to the wanted point instead of sleeps, so a wrong
 * wait inside the owner shows up as a test that hangs. Flags set late in a thread body tell
 * whether stopAll() really waited for that body.
 */
#include "OndrixCore/Foundation/ThreadOwner.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>

using namespace ondrix;

namespace {

// Blocks until `stop` is requested.
void waitForStop(std::stop_token stop)
{
    std::mutex mutex;
    // The _any variant is the one whose wait() takes a stop token. Nothing notifies this condition
    // and the predicate stays false, so only the stop ends the wait.
    std::condition_variable_any condition;
    std::unique_lock lock(mutex);
    condition.wait(lock, stop, [] { return false; });
}

} // namespace

TEST(ThreadOwner, StopAllStopsEveryThreadAndReturnsOnceEachHasEnded)
{
    ThreadOwner owner;
    constexpr int kThreads = 4;
    std::latch running(kThreads);
    std::atomic<int> ended = 0;
    for (int i = 0; i < kThreads; ++i) {
        owner.start([&](std::stop_token stop) {
            running.count_down();
            waitForStop(stop);
            ++ended;
        });
    }
    // Makes sure that all four bodies have begun before the stop is requested.
    running.wait();
    owner.stopAll();
    // Each body counts itself only after it has seen the stop, so the full count proves that
    // stopAll() waited for all of them.
    EXPECT_EQ(ended, kThreads);

    // The owner can start threads again afterwards.
    std::latch again(1);
    owner.start([&](std::stop_token) { again.count_down(); });
    again.wait();
}

TEST(ThreadOwner, ARequestedStopReachesOnlyItsOwnThread)
{
    ThreadOwner owner;
    std::latch firstEnded(1);
    std::atomic<bool> secondStopped = false;
    std::stop_source first = owner.start([&](std::stop_token stop) {
        waitForStop(stop);
        firstEnded.count_down();
    });
    owner.start([&](std::stop_token stop) {
        waitForStop(stop);
        secondStopped = true;
    });
    first.request_stop();
    firstEnded.wait();
    // The second thread sets its flag only after its own stop, so a request that reached both
    // could show here.
    EXPECT_FALSE(secondStopped);
    owner.stopAll();
    EXPECT_TRUE(secondStopped);
}

TEST(ThreadOwner, StopAllFromOneOfItsOwnThreadsParksThatOneAndJoinsTheOthers)
{
    // Held by pointer so that the last line can destroy the owner, and join the parked thread,
    // while the latches and flags it uses still exist.
    auto owner = std::make_unique<ThreadOwner>();
    std::latch otherRunning(1);
    std::atomic<bool> otherEnded = false;
    std::atomic<bool> ownStopSeen = false;
    std::atomic<bool> otherEndedBeforeReturn = false;
    std::latch stopped(1);
    owner->start([&](std::stop_token stop) {
        otherRunning.count_down();
        waitForStop(stop);
        otherEnded = true;
    });
    otherRunning.wait();
    owner->start([&](std::stop_token stop) {
        owner->stopAll(); // must not try to join this very thread
        // Read right after stopAll() returns: true only if the other thread was joined within that
        // call.
        otherEndedBeforeReturn = otherEnded.load();
        // The parked thread is not joined, but its stop must have been requested all the same.
        ownStopSeen = stop.stop_requested();
        stopped.count_down();
    });
    stopped.wait();
    EXPECT_TRUE(otherEndedBeforeReturn);
    EXPECT_TRUE(ownStopSeen);
    owner.reset(); // joins the parked thread
}

TEST(ThreadOwner, AThreadThatStopsEverythingWhileItIsBeingJoinedDoesNotWaitForItself)
{
    ThreadOwner owner;
    std::latch running(1);
    std::atomic<bool> returned = false;
    owner.start([&](std::stop_token stop) {
        running.count_down();
        waitForStop(stop);
        // The outer call files this thread's id as being joined before it requests the stop, so
        // the inner call finds itself there and returns. If it waited for that join, both calls
        // would block for good.
        owner.stopAll(); // the call below is joining this thread right now
        returned = true;
    });
    running.wait();
    owner.stopAll();
    EXPECT_TRUE(returned);
}

TEST(ThreadOwner, ThreadsEndingOnTheirOwnWhileEverythingStopsAreEachJoinedOnce)
{
    // Threads that end by themselves hand their handles to each other while stopAll() takes
    // them: each handle must be joined exactly once, whoever gets it.
    for (int round = 0; round < 200; ++round) {
        ThreadOwner owner;
        // Eight threads and the test itself: all are let go at once, so retire() runs against
        // stopAll().
        std::latch go(9);
        for (int i = 0; i < 8; ++i)
            owner.start([&](std::stop_token) { go.arrive_and_wait(); });
        go.arrive_and_wait();
        owner.stopAll();
    }
}

TEST(ThreadOwner, KnowsItsOwnThreads)
{
    ThreadOwner owner;
    std::promise<bool> inside;
    // start() files the handle under the lock that isOwnThread() takes, so the thread finds itself
    // even when it runs at once.
    owner.start([&](std::stop_token) { inside.set_value(owner.isOwnThread()); });
    EXPECT_TRUE(inside.get_future().get());
    EXPECT_FALSE(owner.isOwnThread());
}

#ifndef NDEBUG
TEST(ThreadOwnerDeathTest, DestroyingTheOwnerOnOneOfItsOwnThreadsAsserts)
{
    // This style runs the statement in a freshly executed test process rather than in a plain
    // fork, which matters for code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto owner = std::make_shared<ThreadOwner>();
            std::latch dropped(1);
            std::latch done(1);
            owner->start([holder = owner, &dropped, &done](std::stop_token) mutable {
                // Waits until the test has dropped its own reference, so that `holder` is the last
                // one.
                dropped.wait();
                holder.reset(); // the last reference: destroys the owner on its own thread
                done.count_down();
            });
            owner.reset();
            dropped.count_down();
            done.wait();
        },
        "must not be destroyed on one of its own threads");
}
#endif
