/*
 * Builds small calendars' worth of input, runs DayPlanner::plan on it and compares the result with
 * the blocks a user would read. The helpers at(), event() and rhythm() make the input, while
 * rows(), find() and titles() reduce a plan to comparable text or a single block. Input times are
 * Berlin times on one winter day, except in the clock-change test, which takes its days and zones
 * from a table. Tests with several cases loop over a local table and attach a case label to each
 * check, so a failure names its row. The shared state is constant, so the tests can run in any
 * order.
 */
#include "OndrixCore/Insights/DayPlanner.h"

#include <gtest/gtest.h>
#include <iostream>
#include <limits>

namespace ondrix {
namespace {

using Kind = DayPlan::Block::Kind;

// The zones are fixed here, so the expected wall times don't depend on the zone of the machine
// running the tests. kBerlin is also the calendar behind at().
const Calendar kBerlin{"Europe/Berlin", "en_US"};
const Calendar kNewYork{"America/New_York", "en_US"};
const Calendar kSaoPaulo{"America/Sao_Paulo", "pt_BR"};

// These must equal the planner's titles character for character, because rows are compared whole
// and find() matches the full title.
const char *const kRoutine = "Start slow: your briefing and plan";
const char *const kInbox = "Inbox: replies ready in your briefing";
const char *const kBreak = "Break \u2014 step away from the screen";

// A planned day in Berlin, 2025-03-03 (winter time).
Date at(int hour, int minute)
{
    // Berlin has no clock change on or next to this day, so plain second arithmetic on the result
    // is also wall-clock arithmetic: at(0, 0) + 86400 is the following midnight.
    return kBerlin.date(2025, 3, 3, hour, minute).value();
}

CalendarItem event(const std::string &title, Date start, Date end, bool allDay = false)
{
    return CalendarItem{title, start, end, allDay, "", "Work"};
}

// Wake and bedtime are minutes from the start of the day: 450 is 07:30 and 1410 is 23:30. The
// order inside the hour lists matters, since the planner prefers the hour listed first. Several
// tests rely on these defaults for their expected times, so changing one shifts them all.
Rhythm rhythm(std::vector<int64_t> focus = {10, 11, 15}, std::vector<int64_t> messages = {9, 14},
              int64_t wake = 450, int64_t bedtime = 1410)
{
    Rhythm r;
    r.wake = wake;
    r.bedtime = bedtime;
    r.focusHours = std::move(focus);
    r.communicationHours = std::move(messages);
    return r;
}

// A block as the user reads it: wall times in the calendar, kind, title and note.
struct Row
{
    // The text holds no date, so a block that runs past midnight reads as "23:30" to "00:30".
    std::string start;
    std::string end;
    Kind kind;
    std::string title;
    std::string note;

    // Equality covers all five members, so a wrong note fails a test just as a wrong time does.
    // GoogleTest uses the stream operator below to print rows that differ.
    friend bool operator==(const Row &, const Row &) = default;
    friend std::ostream &operator<<(std::ostream &out, const Row &row)
    {
        return out << row.start << "-" << row.end << " " << DayPlan::Block::toString(row.kind)
                   << " \"" << row.title << "\" \"" << row.note << "\"";
    }
};

// Keeps the order of plan.blocks, so comparing two row lists also checks how the planner sorts its
// blocks.
std::vector<Row> rows(const DayPlan &plan, const Calendar &calendar)
{
    std::vector<Row> result;
    for (const auto &block : plan.blocks) {
        result.push_back(Row{calendar.format(block.start, "HH:mm"),
                             calendar.format(block.end, "HH:mm"), block.kind, block.title,
                             block.note});
    }
    return result;
}

// Returns the first block with exactly this title, or null. The pointer leads into plan.blocks, so
// the plan must be a named variable that outlives it, not the temporary returned by
// DayPlanner::plan.
const DayPlan::Block *find(const DayPlan &plan, const std::string &title)
{
    for (const auto &block : plan.blocks) {
        if (block.title == title)
            return &block;
    }
    return nullptr;
}

std::vector<std::string> titles(const DayPlan &plan)
{
    std::vector<std::string> result;
    for (const auto &block : plan.blocks)
        result.push_back(block.title);
    return result;
}

// Prints the plan's markdown for a human reader of the test log; it checks nothing itself.
void show(const char *heading, const DayPlan &plan, const Calendar &calendar)
{
    std::cout << heading << " (" << calendar.timeZoneID() << ", "
              << calendar.format(plan.date, "yyyy-MM-dd HH:mm") << "):\n"
              << plan.markdown(calendar) << "\n";
}

// An empty day: no events, no replies waiting, no tasks and the default rhythm. Only the day
// varies, and it may be any moment within it.
DayPlanner::Inputs exampleOne(Date day)
{
    return DayPlanner::Inputs(day, {}, rhythm(), 0, {});
}

// Worked example 1 with every time after the night shifted by `hours` on the wall clock.
std::vector<Row> exampleOneRows(const std::vector<std::string> &times)
{
    // Needs twelve times, read by fixed index without a bounds check. Seven blocks have fourteen
    // ends, but two are shared: times[5] ends the first deep work and starts the second, and
    // times[6] ends the second and starts lunch. In the Berlin example those are 11:30 and 12:00.
    return {
        {times[0], times[1], Kind::routine, kRoutine, ""},
        {times[2], times[3], Kind::email, kInbox, "quick scan"},
        {times[4], times[5], Kind::focus, "Deep work", "notifications off"},
        {times[5], times[6], Kind::focus, "Deep work (second session)", "notifications off"},
        {times[6], times[7], Kind::lunch, "Lunch", ""},
        {times[8], times[9], Kind::breakTime, kBreak, ""},
        {times[10], times[11], Kind::windDown, "Wind down", "screens off soon"},
    };
}

TEST(DayPlanner, WorkedExampleOneFillsAnEmptyDay)
{
    // The day is passed as 15:00, yet the plan still begins at 07:30 and its date is midnight: the
    // time of day in the input must not cut off the morning.
    const DayPlan plan = DayPlanner::plan(exampleOne(at(15, 0)), kBerlin);
    show("Worked example 1", plan, kBerlin);
    EXPECT_EQ(rows(plan, kBerlin),
              exampleOneRows({"07:30", "08:00", "09:00", "09:15", "10:00", "11:30", "12:00",
                              "12:45", "15:00", "15:15", "22:30", "23:30"}));
    EXPECT_EQ(plan.date, at(0, 0));
}

TEST(DayPlanner, WorkedExampleTwoPlansAroundEventsWithTasks)
{
    // The events are given out of order, Review before Standup, and must come out sorted by start.
    // Standup occupies the message hour 9 until 09:30, so the inbox starts there instead of at
    // 09:00. T1 and T2 name the two deep work sessions, and T3 and T4 are left to share the small
    // tasks block.
    const DayPlanner::Inputs inputs(
        at(6, 0), {event("Review", at(13, 0), at(14, 0)), event("Standup", at(9, 0), at(9, 30))},
        rhythm(), 3, {"T1", "T2", "T3", "T4"});
    const DayPlan plan = DayPlanner::plan(inputs, kBerlin);
    show("Worked example 2", plan, kBerlin);
    const std::vector<Row> expected = {
        {"07:30", "08:00", Kind::routine, kRoutine, ""},
        {"08:00", "08:45", Kind::focus, "Small tasks: T3; T4", ""},
        {"09:00", "09:30", Kind::event, "Standup", ""},
        {"09:30", "09:45", Kind::email, kInbox, "3 need a reply"},
        {"10:00", "11:30", Kind::focus, "Deep work: T1", "notifications off"},
        {"11:30", "12:00", Kind::focus, "Deep work: T2", "notifications off"},
        {"12:00", "12:45", Kind::lunch, "Lunch", ""},
        {"13:00", "14:00", Kind::event, "Review", ""},
        {"15:00", "15:15", Kind::breakTime, kBreak, ""},
        {"22:30", "23:30", Kind::windDown, "Wind down", "screens off soon"},
    };
    EXPECT_EQ(rows(plan, kBerlin), expected);
}

TEST(DayPlanner, ClockChangesMoveEveryTimeAfterTheNight)
{
    struct Case
    {
        const char *name;
        // A reference, so each row must name one of the calendars above; a temporary would not be
        // a lasting choice for every compiler's aggregate rules.
        const Calendar &calendar;
        int year, month, day;
        std::vector<std::string> times;
        const char *dayStarts;
    };
    // The expected times follow from counting minutes from the first moment of the day, not from
    // reading the wake time off the clock. 450 minutes after midnight is 08:30 when the clock
    // skips an hour in the night and 06:30 when it repeats one. In Sao Paulo the day begins at
    // 01:00, and 450 minutes later it is 08:30 as well. Bedtime at 1410 minutes moves to 00:30 in
    // the same way.
    const Case cases[] = {
        {"Berlin, clocks forward",
         kBerlin,
         2025,
         3,
         30,
         {"08:30", "09:00", "10:00", "10:15", "11:00", "12:30", "13:00", "13:45", "16:00", "16:15",
          "23:30", "00:30"},
         "00:00"},
        {"New York, clocks forward",
         kNewYork,
         2025,
         3,
         9,
         {"08:30", "09:00", "10:00", "10:15", "11:00", "12:30", "13:00", "13:45", "16:00", "16:15",
          "23:30", "00:30"},
         "00:00"},
        {"Berlin, clocks back",
         kBerlin,
         2025,
         10,
         26,
         {"06:30", "07:00", "08:00", "08:15", "09:00", "10:30", "11:00", "11:45", "14:00", "14:15",
          "21:30", "22:30"},
         "00:00"},
        // Midnight did not happen that day: the day starts at 01:00.
        {"Sao Paulo, no midnight",
         kSaoPaulo,
         2018,
         11,
         4,
         {"08:30", "09:00", "10:00", "10:15", "11:00", "12:30", "13:00", "13:45", "16:00", "16:15",
          "23:30", "00:30"},
         "01:00"},
    };
    for (const auto &c : cases) {
        // Noon exists on each of these days, whereas 00:00 does not on the Sao Paulo one.
        const Date noon = c.calendar.date(c.year, c.month, c.day, 12).value();
        const DayPlan plan = DayPlanner::plan(exampleOne(noon), c.calendar);
        show(c.name, plan, c.calendar);
        EXPECT_EQ(rows(plan, c.calendar), exampleOneRows(c.times)) << c.name;
        EXPECT_EQ(c.calendar.format(plan.date, "HH:mm"), c.dayStarts) << c.name;
        // The check above sees only hours and minutes and would accept the right time on a
        // neighbouring day; this one pins the day.
        EXPECT_TRUE(c.calendar.isSameDay(plan.date, noon)) << c.name;
    }
}

TEST(DayPlanner, TheFirstListedPreferredHourInsideTheSlotSetsTheStart)
{
    // After the inbox (12:00, no message hours) and lunch (13:00), the first stretch that
    // touches a focus hour is 13:45-22:30; it holds both marks, and 15 is listed first.
    const DayPlanner::Inputs inputs(at(8, 0), {event("Busy", at(8, 0), at(12, 0))},
                                    rhythm({15, 14}, {}), 0, {});
    // Lunch is at 13:00 and not right after the inbox at 12:15, because the inbox has taken the
    // 12:00 mark and 13:00 is the next lunch mark inside the free stretch. Deep work then takes
    // 15:00-16:30, which leaves 13:45-15:00 for the second session; that one starts at its 14:00
    // mark and ends where the first begins. The rows are in time order, so the second session is
    // listed before the first.
    const std::vector<Row> expected = {
        {"07:30", "08:00", Kind::routine, kRoutine, ""},
        {"08:00", "12:00", Kind::event, "Busy", ""},
        {"12:00", "12:15", Kind::email, kInbox, "quick scan"},
        {"13:00", "13:45", Kind::lunch, "Lunch", ""},
        // Pass 2: 13:45-15:00 touches hour 14 only; its mark is inside.
        {"14:00", "15:00", Kind::focus, "Deep work (second session)", "notifications off"},
        {"15:00", "16:30", Kind::focus, "Deep work", "notifications off"},
        // No mark of 15 or 16 lies inside 16:30-22:30: the stretch's start.
        {"16:30", "16:45", Kind::breakTime, kBreak, ""},
        {"22:30", "23:30", Kind::windDown, "Wind down", "screens off soon"},
    };
    EXPECT_EQ(rows(DayPlanner::plan(inputs, kBerlin), kBerlin), expected);
}

TEST(DayPlanner, PlacementEdgeCases)
{
    struct Case
    {
        const char *name;
        std::vector<CalendarItem> events;
        Rhythm rhythm;
        // Looked up with find(), so it must be the complete block title.
        std::string title;
        // The block's wall times, or "" when the suggestion must be missing.
        std::string start;
        std::string end;
    };
    // In the first case 10:45-11:00 touches hour 10 but holds no 10:00 mark, so deep work starts
    // with the stretch and gets just 15 minutes. In the second, lunch finds 11:30-12:10, snaps to
    // 12:00 and has ten minutes left, so it is dropped. In the zero-length case, deep work from
    // 09:00 stops at the 10:00 event although the afternoon is open. In the nested case,
    // 10:00-11:00 must stay busy after the inner event ends; otherwise deep work would land there
    // instead of falling back to 08:00.
    const Case cases[] = {
        {"a short stretch in a preferred hour wins over a free afternoon",
         {event("A", at(8, 0), at(10, 45)), event("B", at(11, 0), at(12, 0))},
         rhythm({10}, {16}),
         "Deep work",
         "10:45",
         "11:00"},
        {"a slot cut under 15 minutes by snapping loses the block, without a fallback",
         {event("A", at(8, 30), at(11, 30)), event("B", at(12, 10), at(22, 30))},
         rhythm({10}, {9}),
         "Lunch",
         "",
         ""},
        {"no stretch touching 12-14: lunch falls back to the first half hour after 11:30",
         {event("A", at(11, 0), at(14, 0))},
         rhythm(),
         "Lunch",
         "14:00",
         "14:45"},
        {"a fallback lunch ends with its stretch",
         {event("A", at(11, 0), at(14, 0)), event("B", at(14, 40), at(22, 30))},
         rhythm(),
         "Lunch",
         "14:00",
         "14:40"},
        {"no message hours: the inbox takes the first free stretch",
         {},
         rhythm({10, 11, 15}, {}),
         kInbox,
         "08:00",
         "08:15"},
        {"a zero-length event splits a free stretch",
         {event("Ping", at(10, 0), at(10, 0))},
         rhythm({9}, {}),
         "Deep work",
         "09:00",
         "10:00"},
        {"an event inside another leaves the whole span busy",
         {event("A", at(9, 0), at(11, 0)), event("B", at(9, 30), at(10, 0))},
         rhythm({10}, {16}),
         "Deep work",
         "08:00",
         "09:00"},
    };
    for (const auto &c : cases) {
        const DayPlan plan =
            DayPlanner::plan(DayPlanner::Inputs(at(12, 0), c.events, c.rhythm, 0, {}), kBerlin);
        const DayPlan::Block *block = find(plan, c.title);
        if (c.start.empty()) {
            // A missing block has no times to compare, so the checks below must be skipped.
            EXPECT_EQ(block, nullptr) << c.name;
            continue;
        }
        // ASSERT leaves the test at once, which keeps the lines below from dereferencing null; the
        // remaining cases then don't run.
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(kBerlin.format(block->start, "HH:mm"), c.start) << c.name;
        EXPECT_EQ(kBerlin.format(block->end, "HH:mm"), c.end) << c.name;
    }
}

TEST(DayPlanner, OnlyEventsOverlappingTheWakingDayAreKept)
{
    // The waking day here is 07:30 to 22:30, an hour before the 23:30 bedtime. Merely touching a
    // limit is not overlap, so an event ending at 07:30 or starting at 22:30 is dropped. The
    // all-day entries count by day instead: one has equal start and end, the other began three
    // days earlier, and both stay.
    const DayPlanner::Inputs inputs(
        at(12, 0),
        {event("Ends at wake", at(7, 0), at(7, 30)),
         event("Starts at day end", at(22, 30), at(23, 0)),
         event("Last hour before bed", at(22, 45), at(23, 15)),
         event("Overlaps wake", at(7, 0), at(8, 30)), event("Day off", at(0, 0), at(0, 0), true),
         event("Trip", at(0, 0) - 86400 * 3, at(0, 0) + 86400 * 3, true),
         event("Overlapping A", at(16, 0), at(17, 0)),
         event("Overlapping B", at(16, 30), at(18, 0))},
        rhythm(), 0, {});
    const DayPlan plan = DayPlanner::plan(inputs, kBerlin);
    const std::vector<Row> all = rows(plan, kBerlin);
    // The head is copied through begin() + 4, which is undefined for a shorter list, so the test
    // must stop here if blocks are missing.
    ASSERT_GE(all.size(), 4u);
    const std::vector<Row> head(all.begin(), all.begin() + 4);
    // A timed event keeps its real start of 07:00 and is not clipped to the wake time. All-day
    // events become zero-length blocks at wake, in input order, and precede the routine that
    // starts at the same minute.
    const std::vector<Row> expectedHead = {
        {"07:00", "08:30", Kind::event, "Overlaps wake", ""},
        {"07:30", "07:30", Kind::event, "Day off", "all day"},
        {"07:30", "07:30", Kind::event, "Trip", "all day"},
        {"07:30", "08:00", Kind::routine, kRoutine, ""},
    };
    EXPECT_EQ(head, expectedHead);
    for (const char *left : {"Ends at wake", "Starts at day end", "Last hour before bed"})
        EXPECT_EQ(find(plan, left), nullptr) << left;
    // Overlapping events stay two separate blocks; they are merged only when free time is worked
    // out.
    ASSERT_NE(find(plan, "Overlapping A"), nullptr);
    ASSERT_NE(find(plan, "Overlapping B"), nullptr);
    // The routine block stays though an event covers it; the inbox starts after the event.
    EXPECT_EQ(kBerlin.format(find(plan, kInbox)->start, "HH:mm"), "09:00");
    // The break (15, 16) finds 15:00 free, and nothing lands in the merged 16:00-18:00.
    for (const auto &block : plan.blocks) {
        // Events are exempt because A and B fill this span themselves. The comparison is strict on
        // both sides, so a suggestion may end at exactly 16:00 or start at exactly 18:00.
        if (block.kind != Kind::event) {
            EXPECT_FALSE(block.start < at(18, 0) && block.end > at(16, 0)) << block.title;
        }
    }
}

TEST(DayPlanner, AFullyBookedDayGetsNoSuggestions)
{
    // The conference covers the whole waking day of 07:30-22:30, so the five replies and three
    // tasks find no free stretch and leave no trace in the plan.
    const DayPlanner::Inputs inputs(
        at(12, 0),
        {event("Conference", at(6, 0), at(23, 0)), event("Holiday", at(0, 0), at(0, 0), true)},
        rhythm(), 5, {"T1", "T2", "T3"});
    // Routine and wind down depend on the rhythm and not on free time, so they remain although the
    // conference overlaps both. The conference keeps its full length beyond the waking day.
    const std::vector<Row> expected = {
        {"06:00", "23:00", Kind::event, "Conference", ""},
        {"07:30", "07:30", Kind::event, "Holiday", "all day"},
        {"07:30", "08:00", Kind::routine, kRoutine, ""},
        {"22:30", "23:30", Kind::windDown, "Wind down", "screens off soon"},
    };
    EXPECT_EQ(rows(DayPlanner::plan(inputs, kBerlin), kBerlin), expected);
}

TEST(DayPlanner, ASkippedDeepWorkPassStillUsesUpItsTask)
{
    // The first stretch touching hour 10 is 09:50-10:10: both passes snap to 10:00 and keep
    // only ten minutes, so neither is placed.
    const DayPlanner::Inputs inputs(
        at(12, 0), {event("A", at(8, 0), at(9, 50)), event("B", at(10, 10), at(12, 0))},
        rhythm({10}, {16}), 0, {"T1", "T2", "T3", "T4"});
    const DayPlan plan = DayPlanner::plan(inputs, kBerlin);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that catches both sessions with or without a task name.
    for (const auto &block : plan.blocks)
        EXPECT_EQ(block.title.rfind("Deep work", 0), std::string::npos) << block.title;
    // T1 and T2 were assigned to the two skipped passes and are not handed on, so the small tasks
    // begin with T3.
    const DayPlan::Block *small = find(plan, "Small tasks: T3; T4");
    ASSERT_NE(small, nullptr);
    // The gap at 09:50 offers just 20 minutes and lunch holds 12:00-12:45, which makes 12:45 the
    // first place where the 45-minute block fits.
    EXPECT_EQ(kBerlin.format(small->start, "HH:mm"), "12:45");
    EXPECT_EQ(kBerlin.format(small->end, "HH:mm"), "13:30");
}

TEST(DayPlanner, BedtimeSetsTheEndOfTheDay)
{
    struct Case
    {
        int64_t wake;
        int64_t bedtime;
        Date windDownStart;
        Date windDownEnd;
        bool suggestions;
    };
    const Date nextDay = at(0, 0) + 86400;
    // A bedtime below the wake time belongs to the next day: 60 is 01:00, so wind down starts at
    // midnight. A value above 1440 counts on past midnight: 1530 is 01:30. A bedtime equal to the
    // wake time stays on the same day, which puts wind down at 07:00-08:00, before waking, and
    // leaves no room for suggestions.
    const Case cases[] = {
        {480, 60, nextDay, nextDay + 3600, true},
        {480, 1530, nextDay + 1800, nextDay + 5400, true},
        {480, 480, at(7, 0), at(8, 0), false},
    };
    for (const auto &c : cases) {
        const DayPlan plan = DayPlanner::plan(
            DayPlanner::Inputs(at(12, 0), {}, rhythm({10}, {9}, c.wake, c.bedtime), 0, {}),
            kBerlin);
        const DayPlan::Block *windDown = find(plan, "Wind down");
        ASSERT_NE(windDown, nullptr) << c.bedtime;
        EXPECT_EQ(windDown->start, c.windDownStart) << c.bedtime;
        EXPECT_EQ(windDown->end, c.windDownEnd) << c.bedtime;
        // Lunch stands in for the suggestions as a whole, since on an empty day it is missing only
        // when there is no waking time.
        EXPECT_EQ(find(plan, "Lunch") != nullptr, c.suggestions) << c.bedtime;
        EXPECT_EQ(find(plan, kRoutine)->start, at(8, 0)) << c.bedtime;
    }
}

TEST(DayPlanner, InboxLengthAndNoteFollowTheReplies)
{
    struct Case
    {
        int64_t replies;
        double minutes;
        std::string note;
    };
    // The length is five minutes per reply, held between 15 and 60: 2 replies give 10 and are
    // raised to 15, 7 give 35, and 20 give 100 and are cut to 60. The largest int64_t must also
    // end at 60, so the count can't simply be multiplied first, which would overflow. The note
    // shows the count unchanged, even a negative one; only 0 reads "quick scan".
    const Case cases[] = {
        {0, 15, "quick scan"},
        {2, 15, "2 need a reply"},
        {4, 20, "4 need a reply"},
        {7, 35, "7 need a reply"},
        {12, 60, "12 need a reply"},
        {20, 60, "20 need a reply"},
        {std::numeric_limits<int64_t>::max(), 60, "9223372036854775807 need a reply"},
        {-3, 15, "-3 need a reply"},
    };
    for (const auto &c : cases) {
        const DayPlan plan =
            DayPlanner::plan(DayPlanner::Inputs(at(12, 0), {}, rhythm(), c.replies, {}), kBerlin);
        const DayPlan::Block *inbox = find(plan, kInbox);
        ASSERT_NE(inbox, nullptr) << c.replies;
        EXPECT_EQ(inbox->start, at(9, 0)) << c.replies;
        // Dates subtract to seconds, hence the factor of 60.
        EXPECT_EQ(inbox->end - inbox->start, c.minutes * 60) << c.replies;
        EXPECT_EQ(inbox->note, c.note) << c.replies;
    }

    // 35 minutes needs only a 30-minute stretch when no message hour is free.
    const DayPlanner::Inputs cramped(
        at(12, 0), {event("A", at(8, 0), at(10, 0)), event("B", at(10, 30), at(22, 30))},
        rhythm({10}, {}), 7, {});
    // With the routine until 08:00 and both events, 10:00-10:30 is the one free stretch, so the 35
    // minutes are cut to 30.
    const DayPlan crampedPlan = DayPlanner::plan(cramped, kBerlin);
    const DayPlan::Block *inbox = find(crampedPlan, kInbox);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->start, at(10, 0));
    EXPECT_EQ(inbox->end, at(10, 30));
}

TEST(DayPlanner, TasksNameTheDeepWorkAndSmallTasks)
{
    struct Case
    {
        std::vector<std::string> tasks;
        std::vector<std::string> focusTitles; // in plan order
    };
    // The first two tasks go to the deep work sessions, and a session without a task keeps its
    // plain title. The next three share the small tasks block, which comes first in the plan
    // because it fits into the free time before the inbox. A sixth task appears nowhere.
    const Case cases[] = {
        {{}, {"Deep work", "Deep work (second session)"}},
        {{"T1"}, {"Deep work: T1", "Deep work (second session)"}},
        {{"T1", "T2"}, {"Deep work: T1", "Deep work: T2"}},
        {{"T1", "T2", "T3", "T4", "T5", "T6"},
         {"Small tasks: T3; T4; T5", "Deep work: T1", "Deep work: T2"}},
    };
    for (const auto &c : cases) {
        const DayPlan plan =
            DayPlanner::plan(DayPlanner::Inputs(at(12, 0), {}, rhythm(), 0, c.tasks), kBerlin);
        std::vector<std::string> focus;
        for (const auto &block : plan.blocks) {
            if (block.kind == Kind::focus)
                focus.push_back(block.title);
            EXPECT_EQ(block.title.find("T6"), std::string::npos);
        }
        EXPECT_EQ(focus, c.focusTitles);
    }
}

TEST(DayPlanner, ThePlanIsForTheStartOfTheGivenDayAndLeavesTheInputsAlone)
{
    // 23:59:59, the last whole second of the day: rounding to the nearest midnight instead of down
    // would give the wrong date.
    const DayPlanner::Inputs late(at(23, 59) + 59, {}, rhythm(), 0, {"T1", "T2", "T3"});
    const DayPlan plan = DayPlanner::plan(late, kBerlin);
    EXPECT_EQ(plan.date, at(0, 0));
    EXPECT_EQ(late.tasks, (std::vector<std::string>{"T1", "T2", "T3"}));
    // Planning the same inputs again must give an equal plan, so the result may not depend on
    // anything left over from the first call.
    EXPECT_EQ(DayPlanner::plan(late, kBerlin), plan);
    EXPECT_EQ(titles(DayPlanner::plan(exampleOne(at(0, 0)), kBerlin)),
              titles(DayPlanner::plan(exampleOne(at(12, 0)), kBerlin)));
}

} // namespace
} // namespace ondrix
