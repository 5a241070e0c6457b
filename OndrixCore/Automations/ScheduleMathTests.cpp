/*
 * Checks the slot arithmetic and the due test against fixed instants. Expected values are spelled
 * out in UTC, and the calendars name their zones, so neither the host's clock nor its zone changes
 * a slot result. The schedule cases go straight to nextFireDate, while the automation cases go
 * through isDue, which picks the base date first. Paired checks one second before a slot and
 * exactly at it show that the boundary belongs to the slot.
 */
#include "OndrixCore/Automations/ScheduleMath.h"

#include <gtest/gtest.h>
#include <limits>

namespace ondrix {
namespace {

// A malformed literal is recorded as a failure that names the text, and the test then goes on with
// a default Date instead of reading an empty optional.
Date at(const char *iso)
{
    auto date = Date::fromISO8601(iso);
    EXPECT_TRUE(date.has_value()) << iso;
    return date.value_or(Date{});
}

// UTC has no clock changes and shows the plain arithmetic. New York supplies the skipped and the
// repeated hour, Tokyo a large fixed offset.
const Calendar kUTC{"UTC"};
const Calendar kBerlin{"Europe/Berlin"};
const Calendar kNewYork{"America/New_York"};
const Calendar kTokyo{"Asia/Tokyo"};

// Anchor and creation date are the same here, so a test about the fallback between them has to
// change the anchor itself. isEnabled keeps its default, and the cases that expect a due
// automation rely on that being true.
Automation scheduled(AutomationSchedule schedule, Date createdAt)
{
    Automation automation;
    automation.name = "Scheduled";
    automation.schedule = schedule;
    automation.createdAt = createdAt;
    automation.scheduleAnchor = createdAt;
    return automation;
}

TEST(ScheduleMath, IntervalIsDueExactlyAtItsSlotAndRestartsFromTheRun)
{
    auto automation = scheduled(AutomationSchedule::interval(60), at("2025-03-03T10:00:00Z"));
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-03-03T10:59:59Z"), kUTC));
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-03-03T11:00:00Z"), kUTC));

    // The run came 20 seconds after its slot, and the next slot is 11:00:20 plus 3600 seconds, so
    // 12:00:20. Intervals are measured from the run, not from a fixed grid.
    automation.lastRunAt = at("2025-03-03T11:00:20Z");
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-03-03T12:00:19Z"), kUTC));
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-03-03T12:00:20Z"), kUTC));
}

TEST(ScheduleMath, IntervalWithoutAUsableLengthHasNoSlot)
{
    const Date base = at("2025-03-03T10:00:00Z");
    // The smallest count of minutes that no longer fits as seconds: the division drops a remainder
    // of 7, so one minute more passes the maximum by 53.
    const int64_t overflowing = std::numeric_limits<int64_t>::max() / 60 + 1;
    for (int64_t minutes :
         {int64_t{0}, int64_t{-5}, overflowing, std::numeric_limits<int64_t>::max(),
          std::numeric_limits<int64_t>::min()}) {
        const auto schedule = AutomationSchedule::interval(minutes);
        EXPECT_FALSE(ScheduleMath::nextFireDate(base, schedule, kUTC)) << minutes;
        // Shown as what the scheduler does with it, never as "Every -5 minutes".
        EXPECT_EQ(schedule.displayString(), "Never (not a valid schedule)") << minutes;
    }
    // The other side of that limit: these minutes times 60 end 7 below the int64_t maximum. The
    // interval path asks no calendar, so the distant date is still a slot.
    const int64_t largest = std::numeric_limits<int64_t>::max() / 60;
    EXPECT_TRUE(ScheduleMath::nextFireDate(base, AutomationSchedule::interval(largest), kUTC));
}

TEST(ScheduleMath, DailyCreatedAfterItsHourWaitsForTheNextDay)
{
    // 09:00 in Berlin (winter time, UTC+1).
    auto automation = scheduled(AutomationSchedule::daily(8, 0), at("2025-01-14T08:00:00Z"));
    // The creation day's 08:00 is already past at 09:00, so the search rejects day offset 0 and
    // takes offset 1, which is 07:00 UTC.
    EXPECT_EQ(ScheduleMath::nextFireDate(automation.createdAt, *automation.schedule, kBerlin),
              at("2025-01-15T07:00:00Z"));
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-01-15T06:59:59Z"), kBerlin));
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-01-15T07:00:30Z"), kBerlin));
}

TEST(ScheduleMath, MissedDailySlotsFireOnceThenWaitForTheNextOne)
{
    auto automation = scheduled(AutomationSchedule::daily(8, 0), at("2025-01-01T00:00:00Z"));
    // The slots of 11, 12 and 13 January pass without a run. isDue looks only at the first slot
    // after the last run, so three missed slots give one due answer.
    automation.lastRunAt = at("2025-01-10T08:00:10Z");
    const Date restart = at("2025-01-13T12:00:00Z");
    EXPECT_TRUE(ScheduleMath::isDue(automation, restart, kUTC));

    // Marking the run at the restart moves the base past all the missed slots, which leaves 14
    // January 08:00 as the next one.
    automation.lastRunAt = restart;
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-01-14T07:59:59Z"), kUTC));
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-01-14T08:00:00Z"), kUTC));
}

TEST(ScheduleMath, DisabledOrUnscheduledIsNeverDue)
{
    auto automation = scheduled(AutomationSchedule::interval(5), at("2020-01-01T00:00:00Z"));
    // Five years of elapsed slots lie behind the date asked about, so only the flag can make the
    // answer false.
    automation.isEnabled = false;
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-01-01T00:00:00Z"), kUTC));
    automation.isEnabled = true;
    automation.schedule.reset();
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-01-01T00:00:00Z"), kUTC));
}

TEST(ScheduleMath, AnchorFallsBackToCreatedAtAndTheLaterDateCounts)
{
    auto automation = scheduled(AutomationSchedule::interval(10), at("2025-01-01T00:00:00Z"));
    automation.scheduleAnchor.reset();
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-01-01T00:10:00Z"), kUTC));
    // A last run older than the anchor does not count.
    automation.scheduleAnchor = at("2025-01-01T01:00:00Z");
    // The base stays at the anchor of 01:00, so the slot is 01:10 and not 00:40.
    automation.lastRunAt = at("2025-01-01T00:30:00Z");
    EXPECT_FALSE(ScheduleMath::isDue(automation, at("2025-01-01T01:09:59Z"), kUTC));
    EXPECT_TRUE(ScheduleMath::isDue(automation, at("2025-01-01T01:10:00Z"), kUTC));
}

TEST(ScheduleMath, WeeklyUsesSundayAsDayOneAndFollowsTheZone)
{
    const auto schedule = AutomationSchedule::weekly(2, 9, 30);
    // Wednesday 2025-03-05 noon UTC: next Monday is 2025-03-10.
    const Date base = at("2025-03-05T12:00:00Z");
    EXPECT_EQ(ScheduleMath::nextFireDate(base, schedule, kUTC), at("2025-03-10T09:30:00Z"));
    // The base is Wednesday 21:00 in Tokyo, and Monday 09:30 at UTC+9 is 00:30 UTC.
    EXPECT_EQ(ScheduleMath::nextFireDate(base, schedule, kTokyo), at("2025-03-10T00:30:00Z"));
    EXPECT_EQ(ScheduleMath::nextFireDate(base, AutomationSchedule::weekly(1, 0, 0), kUTC),
              at("2025-03-09T00:00:00Z"));
    EXPECT_EQ(ScheduleMath::nextFireDate(base, AutomationSchedule::weekly(7, 23, 59), kUTC),
              at("2025-03-08T23:59:00Z"));
    // Exactly at the slot: the next one is a week later.
    EXPECT_EQ(ScheduleMath::nextFireDate(at("2025-03-10T09:30:00Z"), schedule, kUTC),
              at("2025-03-17T09:30:00Z"));
}

TEST(ScheduleMath, SkippedWallTimeMovesToTheEndOfTheGap)
{
    // 2025-03-09: New York clocks jump from 02:00 EST to 03:00 EDT.
    const Date base = at("2025-03-09T05:00:00Z"); // 00:00 EST
    EXPECT_EQ(ScheduleMath::nextFireDate(base, AutomationSchedule::daily(2, 30), kNewYork),
              at("2025-03-09T07:00:00Z")); // 03:00 EDT
    // Starting from the moment the gap ended, the same day yields that moment again. It is not
    // strictly later, so the slot moves to the next day's 02:30 EDT.
    EXPECT_EQ(ScheduleMath::nextFireDate(at("2025-03-09T07:00:00Z"),
                                         AutomationSchedule::daily(2, 30), kNewYork),
              at("2025-03-10T06:30:00Z"));
}

TEST(ScheduleMath, RepeatedWallTimeTakesTheFirstOccurrenceOnce)
{
    // 2025-11-02: New York clocks fall back from 02:00 EDT to 01:00 EST.
    const auto schedule = AutomationSchedule::daily(1, 30);
    const Date first = at("2025-11-02T05:30:00Z"); // 01:30 EDT
    EXPECT_EQ(ScheduleMath::nextFireDate(at("2025-11-02T04:00:00Z"), schedule, kNewYork), first);
    // Run at the first 01:30: the second one does not count as a new slot.
    EXPECT_EQ(ScheduleMath::nextFireDate(first + 20, schedule, kNewYork),
              at("2025-11-03T06:30:00Z"));
}

TEST(ScheduleMath, ComponentsNoDayHasGiveNoSlot)
{
    const Date base = at("2025-03-05T12:00:00Z");
    // The INT64_MAX hour matters because hours are narrowed to int32_t for the calendar, so canRun
    // has to refuse it first. The last entry is out of range in all three components.
    const AutomationSchedule impossible[] = {
        AutomationSchedule::daily(24, 0),        AutomationSchedule::daily(-1, 0),
        AutomationSchedule::daily(8, 60),        AutomationSchedule::weekly(0, 8, 0),
        AutomationSchedule::weekly(8, 8, 0),     AutomationSchedule::weekly(2, 8, -1),
        AutomationSchedule::daily(INT64_MAX, 0), AutomationSchedule::weekly(9, 30, 99),
    };
    for (const auto &schedule : impossible) {
        EXPECT_FALSE(ScheduleMath::nextFireDate(base, schedule, kUTC));
        EXPECT_EQ(schedule.displayString(), "Never (not a valid schedule)");
    }
}

TEST(ScheduleMath, CurrentCalendarNamesAZone)
{
    // The host's zone can't be known here, so the test asks only for a name.
    EXPECT_FALSE(Calendar::current().timeZoneID().empty());
}

} // namespace
} // namespace ondrix
