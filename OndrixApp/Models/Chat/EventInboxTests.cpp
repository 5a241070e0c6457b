// The inbox between a stream's reader thread and the GUI thread: when it asks for a wake-up, and
// that no event is ever left waiting with nobody coming for it.

#include "OndrixApp/Models/Chat/EventInbox.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace ondrix;

namespace {

struct Step
{
    enum class Kind { put, take, takenEachFrame, notTakenEachFrame } kind;
    bool wake = false;           // put and the setters: whether a wake-up is asked
    std::vector<int> taken = {}; // take: the events in order
};

} // namespace

TEST(EventInbox, AsksForOneWakeUpABatchAndNoneWhileFramesTakeTheEvents)
{
    using Kind = Step::Kind;
    const std::vector<Step> steps = {
        {Kind::put, true},                // 1: the first of a batch wakes
        {Kind::put, false},               // 2: a wake-up is on its way already
        {Kind::take, false, {1, 2}},      //
        {Kind::take, false, {}},          // nothing twice
        {Kind::put, true},                // 3
        {Kind::takenEachFrame, false},    // the asked wake-up still comes
        {Kind::take, false, {3}},         //
        {Kind::put, false},               // 4: frames take it
        {Kind::put, false},               // 5
        {Kind::take, false, {4, 5}},      //
        {Kind::put, false},               // 6
        {Kind::notTakenEachFrame, true},  // frames stop with 6 waiting: a wake-up for it
        {Kind::put, false},               // 7: that wake-up takes it too
        {Kind::take, false, {6, 7}},      //
        {Kind::notTakenEachFrame, false}, // nothing waits
        {Kind::put, true},                // 8
        {Kind::takenEachFrame, false},    //
        {Kind::notTakenEachFrame, false}, // 8's wake-up is still on its way
        {Kind::take, false, {8}},         //
    };
    EventInbox<int> inbox;
    int next = 1;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step &step = steps[index];
        SCOPED_TRACE(testing::Message() << "step " << index + 1);
        switch (step.kind) {
        case Kind::put:
            EXPECT_EQ(inbox.put(next++), step.wake);
            break;
        case Kind::take:
            EXPECT_EQ(inbox.take(), step.taken);
            break;
        case Kind::takenEachFrame:
            EXPECT_EQ(inbox.setTakenEachFrame(true), step.wake);
            break;
        case Kind::notTakenEachFrame:
            EXPECT_EQ(inbox.setTakenEachFrame(false), step.wake);
            break;
        }
    }
}

// A reader puts many events while the GUI thread's side takes them on wake-ups and, now and then
// for a while, on frames: every event arrives once and in order, and when the reader is done
// nothing waits unless a wake-up or a frame comes for it.
TEST(EventInbox, NoEventIsLeftWaitingWithNobodyComingForIt)
{
    constexpr int kEvents = 200000;
    EventInbox<int> inbox;
    std::atomic<int> wakes{0}; // asked for and not yet come
    std::atomic<bool> done{false};
    std::jthread reader([&] {
        for (int event = 0; event < kEvents; ++event) {
            if (inbox.put(event))
                wakes.fetch_add(1);
        }
        done = true;
    });

    std::vector<int> received;
    std::minstd_rand random(7);
    bool frames = false;
    const auto takeAll = [&] {
        for (const int event : inbox.take())
            received.push_back(event);
    };
    while (true) {
        if (random() % 64 == 0) {
            frames = !frames;
            if (inbox.setTakenEachFrame(frames))
                wakes.fetch_add(1);
        }
        const bool finished = done.load();
        if (frames) {
            takeAll();
        } else if (wakes.load() > 0) {
            wakes.fetch_sub(1);
            takeAll();
        } else if (finished) {
            // Nobody is coming: nothing may be waiting.
            EXPECT_TRUE(inbox.take().empty());
            break;
        }
        if (finished && frames && received.size() == std::size_t(kEvents))
            break;
    }
    ASSERT_EQ(received.size(), std::size_t(kEvents));
    for (int event = 0; event < kEvents; ++event)
        ASSERT_EQ(received[std::size_t(event)], event);
}
