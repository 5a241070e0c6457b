#include "OndrixCore/Foundation/StopWake.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

using namespace ondrix;

namespace {

// Whether the descriptor polls readable within `milliseconds` (-1: however long it takes).
bool readable(int fd, int milliseconds)
{
    pollfd polled{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&polled, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (polled.revents & POLLIN);
}

} // namespace

TEST(StopWake, BecomesReadableOnAStopOrAWakeAndNotBefore)
{
    struct Case
    {
        const char *label;
        bool stopBefore;
        bool stopFromAnotherThread;
        bool wake;
        bool readable;
    };
    const Case cases[] = {
        {"nothing happened", false, false, false, false},
        {"stopped before it was made", true, false, false, true},
        {"stopped while polled", false, true, false, true},
        {"woken by hand", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::stop_source stop;
        if (c.stopBefore)
            stop.request_stop();
        const StopWake wake(stop.get_token());
        ASSERT_TRUE(wake.isValid());
        std::jthread stopper;
        if (c.stopFromAnotherThread)
            stopper = std::jthread([&] { stop.request_stop(); });
        if (c.wake)
            wake.wake();
        EXPECT_EQ(readable(wake.fd(), c.readable ? -1 : 0), c.readable);
    }
}

TEST(StopWake, AStopRacingTheDestructorNeverWritesIntoAReusedDescriptor)
{
    // The stop's write must land before the descriptor closes: after that its number belongs to
    // whatever file opens next, here an eventfd that must stay empty.
    for (int round = 0; round < 500; ++round) {
        std::stop_source stop;
        std::optional<StopWake> wake(std::in_place, stop.get_token());
        std::latch go(2);
        std::jthread stopper([&] {
            go.arrive_and_wait();
            stop.request_stop();
        });
        go.arrive_and_wait();
        wake.reset();
        const int reused = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(reused, 0);
        stopper.join();
        uint64_t value = 0;
        EXPECT_EQ(::read(reused, &value, sizeof value), -1) << "round " << round;
        ::close(reused);
    }
}

TEST(StopWake, DrainedItWaitsForTheNextWake)
{
    // A thread woken for work drains the descriptor and waits again: it must not find it
    // readable until it is woken once more, however many wake-ups came before the drain.
    const StopWake wake;
    ASSERT_TRUE(wake.isValid());
    wake.wake();
    wake.wake();
    wake.drain();
    EXPECT_FALSE(readable(wake.fd(), 0));
    wake.drain(); // nothing to take: must neither block nor fail
    EXPECT_FALSE(readable(wake.fd(), 0));
    wake.wake();
    EXPECT_TRUE(readable(wake.fd(), 0));
}
