/*
 * Drives a channel from both ends and checks what the consumer reads, what the producer's hook
 * learns and which end closes the stream. Values pushed before a normal finish must still be read,
 * while a cancel drops them, and whichever ending comes first decides the reason. Later tests
 * cover the ban on a second hook, the stoppable sleepFor(), and a buffered value that owns its own
 * channel's last sender.
 */
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/LineChannel.h"
#include "OndrixCore/Foundation/Sleep.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

using namespace ondrix;

TEST(Channel, DeliversValuesInOrderThenEnds)
{
    Channel<int> channel;
    auto sender = channel.sender();
    for (int i = 0; i < 3; ++i)
        sender.push(i);
    sender.finish();
    std::vector<int> seen;
    // The condition tests the optional, not the number, so the value 0 does not stop the loop.
    while (auto value = channel.next())
        seen.push_back(*value);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(channel.next().has_value());
}

TEST(Channel, RethrowsFinishingErrorAfterBufferedValues)
{
    Channel<int> channel;
    channel.push(7);
    // The error waits behind the 7, because next() looks at the buffer before the end state.
    // Throwing clears it, so the third read returns nullopt.
    channel.finish(std::make_exception_ptr(Error("boom")));
    EXPECT_EQ(channel.next(), 7);
    EXPECT_THROW(channel.next(), Error);
    EXPECT_FALSE(channel.next().has_value());
}

TEST(Channel, ManyProducersLoseNothing)
{
    Channel<int> channel;
    {
        // All senders exist before any producer can finish, so the channel stays open until
        // the last of them is gone.
        std::vector<ChannelSender<int>> senders(4, channel.sender());
        // Declared after `senders`, so it is destroyed first, joining the threads. Each thread's
        // lambda owns its sender and drops it when done.
        std::vector<std::jthread> producers;
        for (auto &sender : senders)
            producers.emplace_back([sender = std::move(sender)] {
                for (int i = 0; i < 1000; ++i)
                    sender.push(i);
            });
        senders.clear();
    } // every sender is gone: the channel finishes by itself
    int count = 0;
    // Ends only because the last sender's destruction finished the channel; otherwise next() would
    // block here.
    while (channel.next())
        ++count;
    EXPECT_EQ(count, 4000);
}

TEST(Channel, HookRunsOnceWithFinished)
{
    Channel<int> channel;
    std::atomic<int> calls = 0;
    ChannelTermination reason = ChannelTermination::cancelled;
    // This temporary is the only sender, so its destruction at the end of the statement already
    // finishes the channel and runs the hook. The three calls below find it ended and change
    // nothing.
    channel.sender().onTermination([&](ChannelTermination why) {
        ++calls;
        reason = why;
    });
    channel.finish();
    channel.finish();
    channel.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reason, ChannelTermination::finished);
}

TEST(Channel, DroppingTheConsumerCancelsProducers)
{
    std::optional<ChannelSender<int>> sender;
    ChannelTermination reason = ChannelTermination::finished;
    {
        Channel<int> channel;
        // The sender shares ownership of the channel's state, so it can still be asked after the
        // Channel is gone.
        sender = channel.sender();
        sender->onTermination([&](ChannelTermination why) { reason = why; });
        EXPECT_TRUE(sender->push(1));
    }
    // The hook ran on this thread, inside the Channel's destructor, so a plain variable is enough.
    EXPECT_EQ(reason, ChannelTermination::cancelled);
    EXPECT_TRUE(sender->isTerminated());
    EXPECT_FALSE(sender->push(2));
}

TEST(Channel, StopWhileWaitingThrowsCancelledAndCancelsTheChannel)
{
    Channel<int> channel;
    auto sender = channel.sender();
    std::stop_source stop;
    std::latch waiting(1);
    std::jthread stopper([&] {
        waiting.wait();
        stop.request_stop();
    });
    waiting.count_down();
    // The stop may arrive before next() starts or while it waits. Both end alike, since the loop
    // checks the token on every pass.
    EXPECT_THROW(channel.next(stop.get_token()), Cancelled);
    EXPECT_TRUE(sender.isTerminated());
}

TEST(Channel, HookSetAfterTheEndStillRuns)
{
    Channel<int> channel;
    channel.finish();
    std::optional<ChannelTermination> reason;
    channel.sender().onTermination([&](ChannelTermination why) { reason = why; });
    EXPECT_EQ(reason, ChannelTermination::finished);
}

#ifndef NDEBUG
TEST(ChannelDeathTest, ASecondHookIsAProgrammingErrorWhileOpenOrOnceEnded)
{
    // A second hook would replace the producer's, and dropping the stream would no longer stop
    // what fills it. Both kinds of channel hold to it, before and after the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool endedFirst : {false, true}) {
        SCOPED_TRACE(endedFirst ? "ended first" : "open");
        Channel<int> channel;
        // Kept in a variable so the channel stays open; a temporary sender would finish it and the
        // "open" case would not be tested.
        const ChannelSender<int> sender = channel.sender();
        sender.onTermination([](ChannelTermination) {});
        if (endedFirst)
            sender.finish();
        // The statement runs in a child process, so this process never sets a second hook. After
        // an end the hook is gone but `hookSet` stays true, so the assertion still fires.
        EXPECT_DEATH(channel.sender().onTermination([](ChannelTermination) {}), "only once");

        LineChannel lines;
        const LineSender lineSender = lines.sender();
        lineSender.onTermination([](ChannelTermination) {});
        if (endedFirst)
            lineSender.finish();
        EXPECT_DEATH(lines.sender().onTermination([](ChannelTermination) {}), "only once");
    }
}
#endif

TEST(SleepFor, ThrowsCancelledWhenStopped)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(sleepFor(1000, stop.get_token()), Cancelled);
    std::stop_source later;
    std::jthread stopper([&] { later.request_stop(); });
    EXPECT_THROW(sleepFor(1000, later.get_token()), Cancelled);
}

TEST(SleepFor, ZeroAndNegativeReturnAtOnce)
{
    EXPECT_NO_THROW(sleepFor(0, {}));
    EXPECT_NO_THROW(sleepFor(-5, {}));
    // NaN compares false with every number, so a test for "zero or less" alone would not catch it.
    EXPECT_NO_THROW(sleepFor(std::nan(""), {}));
}

TEST(SleepFor, AShortWaitEndsOnItsOwn)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(sleepFor(0.01, {}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
}

TEST(Channel, CancellingDropsAValueThatOwnsTheLastSenderWithoutDeadlock)
{
    struct Holder
    {
        // Forms a cycle: the channel's state owns the value, and the value's sender owns the
        // state. cancel() breaks it by emptying the buffer; destroying the value then calls end()
        // again on the same thread.
        std::shared_ptr<ChannelSender<Holder>> sender;
    };
    Channel<Holder> channel;
    auto sender = std::make_shared<ChannelSender<Holder>>(channel.sender());
    channel.push(Holder{sender});
    sender.reset(); // the buffered value now holds the only sender
    channel.cancel();
    EXPECT_FALSE(channel.next().has_value());
}
