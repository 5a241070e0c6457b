/*
 * Drives AutomationScheduler with a hand-set clock and a real AutomationStore on a temporary file,
 * and checks which automations fire and what is marked. Tests that call tick() themselves move a
 * local date between checks, so slots are hit to the second without waiting. The two loop tests
 * replace the sleep instead and follow the loop's thread through channels. Those channels are
 * declared before the scheduler, so they outlive the thread that pushes to them.
 */
#include "OndrixCore/Automations/AutomationScheduler.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace ondrix {
namespace {

const Date kNow = Date::fromISO8601("2025-01-06T12:00:00Z").value(); // a Monday
// Passed to the schedulers in place of Calendar::current, so that no check here takes the zone of
// the machine running it.
const Calendar kUTC{"UTC"};

// Leaves lastRunAt unset, so the first slot counts from `anchor`: 60 minutes anchored at kNow -
// 3600 is due exactly at kNow.
Automation intervalAutomation(std::string name, int64_t minutes, Date anchor)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.promptTemplate = "Run";
    automation.schedule = AutomationSchedule::interval(minutes);
    automation.createdAt = anchor;
    automation.scheduleAnchor = anchor;
    return automation;
}

// A store holding exactly the given automations, in this order.
std::shared_ptr<AutomationStore> storeWith(const std::filesystem::path &file,
                                           std::vector<Automation> automations)
{
    // Saved as seeded, because the store would otherwise append the built-ins and the list would
    // no longer be just the given one.
    JSONFileStore<AutomationStore::File>(file).save({true, std::move(automations)});
    return std::make_shared<AutomationStore>(file, kNow);
}

// A sleep that reports each call and returns only when stopped.
SleepFunction sleepUntilStopped(ChannelSender<double> slept)
{
    return [slept](double seconds, std::stop_token stop) {
        slept.push(seconds);
        std::mutex mutex;
        std::condition_variable_any condition;
        std::unique_lock lock(mutex);
        // The predicate is never true, so a wake-up cannot end the wait; only a stop request does.
        // The scheduler's loop catches the Cancelled thrown next and then sees the stop.
        condition.wait(lock, stop, [] { return false; });
        throw Cancelled();
    };
}

// At kNow, "first" is an hour overdue and "second" reaches its 5 minutes (300 seconds) to the
// second, which already counts as due. "not due" has waited 1 of its 60 minutes, and "disabled"
// would be long overdue if it were enabled.
TEST(AutomationScheduler, FiresDueAutomationsOneByOneInStoredOrder)
{
    test::TempDir dir;
    const auto first = intervalAutomation("first", 60, kNow - 7200);
    const auto notDue = intervalAutomation("not due", 60, kNow - 60);
    auto disabled = intervalAutomation("disabled", 1, kNow - 7200);
    disabled.isEnabled = false;
    const auto second = intervalAutomation("second", 5, kNow - 300);
    const auto store = storeWith(dir / "automations.json", {first, notDue, disabled, second});

    std::vector<std::string> log;
    AutomationScheduler scheduler(
        store, 30.0, [] { return kNow; },
        [&](const Automation &automation) {
            // Each automation is marked before it fires, and fires before the next is marked.
            const bool firstMarked = store->get(first.id)->lastRunAt == kNow;
            const bool secondMarked = store->get(second.id)->lastRunAt == kNow;
            log.push_back(automation.name + (firstMarked ? " first-marked" : "") +
                          (secondMarked ? " second-marked" : ""));
            // The automation as it was in the snapshot, before marking.
            EXPECT_FALSE(automation.lastRunAt);
        },
        realSleep(), [] { return kUTC; });

    EXPECT_EQ(scheduler.tick(), (std::vector<UUID>{first.id, second.id}));
    EXPECT_EQ(
        log, (std::vector<std::string>{"first first-marked", "second first-marked second-marked"}));
    // Marked runs wait for their next slot.
    EXPECT_TRUE(scheduler.tick().empty());
    // Read by a separate JSONFileStore, so this shows the mark on disk and not just in the store's
    // memory.
    const auto saved = JSONFileStore<AutomationStore::File>(dir / "automations.json").load();
    EXPECT_EQ(saved->automations[0].lastRunAt, kNow);
}

// The run happens 20 seconds late, at anchor + 3620, and is marked with that time. The next slot
// is therefore 3620 + 3600 = anchor + 7220: one second earlier nothing fires, although two full
// hours have passed since the anchor.
TEST(AutomationScheduler, IntervalRestartsFromTheMarkedRun)
{
    test::TempDir dir;
    const Date anchor = Date::fromISO8601("2025-01-06T10:00:00Z").value();
    const auto automation = intervalAutomation("hourly", 60, anchor);
    const auto store = storeWith(dir / "automations.json", {automation});
    Date now = anchor + 3599;
    int fired = 0;
    AutomationScheduler scheduler(
        store, 30.0, [&] { return now; }, [&](const Automation &) { ++fired; }, realSleep(),
        [] { return kUTC; });

    EXPECT_TRUE(scheduler.tick().empty());
    now = anchor + 3600 + 20;
    EXPECT_EQ(scheduler.tick().size(), 1u);
    now = anchor + 7200 + 19;
    EXPECT_TRUE(scheduler.tick().empty());
    now = anchor + 7200 + 20;
    EXPECT_EQ(scheduler.tick().size(), 1u);
    EXPECT_EQ(fired, 2);
}

TEST(AutomationScheduler, ConcurrentChecksFireASlotOnce)
{
    test::TempDir dir;
    const auto hourly = intervalAutomation("hourly", 60, kNow - 3600);
    const auto store = storeWith(dir / "automations.json", {hourly});
    std::atomic<int> slot = 0; // each round is one hour later: one new slot is due
    // Atomic because the fire action runs on whichever of the two threads makes the check that
    // finds the slot due.
    std::atomic<int> fired = 0;
    AutomationScheduler scheduler(
        store, 30.0, [&] { return kNow + 3600.0 * slot; }, [&](const Automation &) { ++fired; },
        realSleep(), [] { return kUTC; });

    for (int round = 0; round < 200; ++round) {
        slot = round;
        // Releases both threads at the same moment, so that their checks compete for the slot;
        // started one after the other, the first could be done before the second begins.
        std::latch together(2);
        std::vector<UUID> first, second;
        {
            std::jthread a([&] {
                together.arrive_and_wait();
                first = scheduler.tick();
            });
            std::jthread b([&] {
                together.arrive_and_wait();
                second = scheduler.tick();
            });
        }
        // Both jthreads have joined at the end of the block above, so the counter and the two
        // lists are final and can be read without a lock.
        ASSERT_EQ(fired, round + 1) << "round " << round;
        ASSERT_EQ(first.size() + second.size(), 1u) << "round " << round;
    }
}

TEST(AutomationScheduler, ARunWhoseMarkCannotBeWrittenFiresOnceAndWaitsForItsNextSlot)
{
    // The disk full, the store takes no mark of the run: the scheduler must not fire the
    // automation again at every check for it.
    test::TempDir dir;
    const Automation hourly = intervalAutomation("Hourly", 60, kNow - 3600 * 2);
    const auto store = storeWith(dir / "automations.json", {hourly});
    Date now = kNow;
    std::vector<UUID> fired;
    AutomationScheduler scheduler(
        store, 30.0, [&] { return now; }, [&](const Automation &a) { fired.push_back(a.id); },
        realSleep(), [] { return kUTC; });

    test::FailingWrites disk(test::FailingWrites::Kind::fileSizeLimit, dir / "limit");
    disk.arm();
    EXPECT_EQ(scheduler.tick(), std::vector<UUID>{hourly.id});
    // Without the remembered run the hourly automation would still count from its anchor two hours
    // back and be due again here.
    now = kNow + 60;
    EXPECT_TRUE(scheduler.tick().empty());
    EXPECT_EQ(store->get(hourly.id)->lastRunAt, std::nullopt);
    disk.lift();

    // Its next slot counts from the run that fired, and its mark is written then.
    now = kNow + 3599;
    EXPECT_TRUE(scheduler.tick().empty());
    now = kNow + 3600;
    EXPECT_EQ(scheduler.tick(), std::vector<UUID>{hourly.id});
    EXPECT_EQ(store->get(hourly.id)->lastRunAt, kNow + 3600);
    EXPECT_EQ(fired, (std::vector<UUID>{hourly.id, hourly.id}));
}

TEST(AutomationScheduler, StartRunsOneLoopAndARestartChecksAtOnce)
{
    test::TempDir dir;
    const auto store = storeWith(dir / "automations.json", {});
    // Holds one entry for each sleep begun. Receiving it proves that the check before that sleep
    // has ended, so the test needs no timed waits.
    Channel<double> slept;
    std::atomic<int> checks = 0;
    Channel<std::string> fired;
    AutomationScheduler scheduler(
        store, 30.0,
        [&] {
            // tick() reads the clock once, so this counts checks.
            ++checks;
            return kNow;
        },
        [sender = fired.sender()](const Automation &a) { sender.push(a.name); },
        sleepUntilStopped(slept.sender()), [] { return kUTC; });

    scheduler.start();
    scheduler.start();
    EXPECT_EQ(slept.next(), 30.0);
    scheduler.stop();
    // stop() has joined the loop's thread, so the count cannot move any more. A second loop from
    // the second start() would have made a check of its own.
    EXPECT_EQ(checks, 1);
    scheduler.stop(); // nothing to stop

    // New to the store, it keeps its own anchor of kNow - 600, so its 5-minute interval is already
    // due at the first check after the restart.
    store->upsert(intervalAutomation("due at restart", 5, kNow - 600), kNow - 600);
    scheduler.start();
    EXPECT_EQ(fired.next(), "due at restart");
    EXPECT_EQ(slept.next(), 30.0);
    EXPECT_EQ(checks, 2);
}

TEST(AutomationScheduler, LoopChecksAgainAfterEachSleep)
{
    test::TempDir dir;
    const auto store = storeWith(dir / "automations.json", {});
    Channel<int> checked;
    std::atomic<int> checks = 0;
    // Each sleep returns at once; the test stops the loop after the third check.
    AutomationScheduler *self = nullptr;
    AutomationScheduler scheduler(
        store, 30.0,
        [&, sender = checked.sender()] {
            const int number = ++checks;
            // Called before the number is sent, so when the test receives 3 the stop has already
            // been requested and no fourth check can follow.
            if (number == 3)
                self->stop(); // from inside a check: the loop ends after it
            sender.push(number);
            return kNow;
        },
        [](const Automation &) {}, [](double, std::stop_token) {}, [] { return kUTC; });
    // The clock needs the scheduler's address, which exists only after construction. It must be
    // set before start(), since the loop's thread reads it.
    self = &scheduler;
    scheduler.start();
    EXPECT_EQ(checked.next(), 1);
    EXPECT_EQ(checked.next(), 2);
    EXPECT_EQ(checked.next(), 3);
}

} // namespace
} // namespace ondrix
