/*
 * Checks Calendar against moments written as UTC text, which at() turns into Dates, so an expected
 * value never comes from the calendar under test. Most tests walk a table of cases and print the
 * failing input. Three shared calendars supply the interesting zones: Berlin and New York with
 * their clock changes, and Sao Paulo, where a change once removed midnight. The last two tests
 * leave the tables: one changes the process environment, the other reads one calendar from several
 * threads.
 */
#include "OndrixCore/Foundation/Calendar.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace ondrix {
namespace {

// An unreadable text records a failure and goes on with a default Date. ASSERT_TRUE would not
// compile here, because it returns without a value.
Date at(const char *iso)
{
    auto date = Date::fromISO8601(iso);
    EXPECT_TRUE(date.has_value()) << iso;
    return date.value_or(Date{});
}

const Calendar kBerlin{"Europe/Berlin", "en_US"};
const Calendar kNewYork{"America/New_York", "en_US"};
const Calendar kSaoPaulo{"America/Sao_Paulo", "pt_BR"};

TEST(Calendar, ReadsLocalFieldsInItsZone)
{
    struct Case
    {
        // The table may hold a temporary such as Calendar("UTC"): brace initialization of an
        // aggregate extends its life to that of the array. Giving Case a constructor would end
        // that and leave the reference dangling.
        const Calendar &calendar;
        const char *instant;
        Calendar::Components local;
    };
    const Case cases[] = {
        {kBerlin, "2025-03-03T22:59:59Z", {2025, 3, 3, 23, 59, 59, 2}},
        {kBerlin, "2025-03-03T23:00:00Z", {2025, 3, 4, 0, 0, 0, 3}},
        {kNewYork, "2025-03-03T23:00:00Z", {2025, 3, 3, 18, 0, 0, 2}},
        // Summer time: one hour more than in winter.
        {kBerlin, "2025-07-01T12:00:00Z", {2025, 7, 1, 14, 0, 0, 3}},
        {kNewYork, "2025-01-01T03:00:00Z", {2024, 12, 31, 22, 0, 0, 3}},
        // No switch to the Julian calendar: 1582-10-05 is a day like any other.
        {Calendar("UTC"), "1582-10-05T12:00:00Z", {1582, 10, 5, 12, 0, 0, 3}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.calendar.components(at(c.instant)), c.local)
            << c.calendar.timeZoneID() << " " << c.instant;
    }
    EXPECT_EQ(kBerlin.hour(at("2025-03-03T08:15:00Z")), 9);
    EXPECT_EQ(kBerlin.minute(at("2025-03-03T08:15:00Z")), 15);
}

TEST(Calendar, DatesFarOutsideTheRangeReadAsItsEdge)
{
    const Calendar utc("UTC");
    // Fields are compared, not dates, since NaN is unequal even to itself.
    EXPECT_EQ(utc.components(Date{std::numeric_limits<double>::quiet_NaN()}),
              utc.components(Date{0}));
    EXPECT_EQ(utc.components(Date{std::numeric_limits<double>::infinity()}),
              utc.components(Date{1e13}));
    EXPECT_EQ(utc.components(Date{-1e300}), utc.components(Date{-1e13}));
    EXPECT_FALSE(utc.date(400000, 1, 1));
    // A million days are 8.64e10 seconds, so the sum is about 1.0076e13, just past the limit of
    // 1e13.
    EXPECT_FALSE(utc.addingDays(Date{9.99e12}, 1000000));
}

TEST(Calendar, StartOfDayIsMidnightOrTheFirstMomentAfterASkippedMidnight)
{
    struct Case
    {
        const Calendar &calendar;
        const char *instant;
        const char *start;
    };
    // Berlin's 2025-03-30T20:00Z is 22:00 in summer time, but its midnight was still at UTC+1,
    // hence 23:00Z the day before. Going back 22 hours from the moment would land an hour too
    // early.
    const Case cases[] = {
        {kBerlin, "2025-03-03T15:00:00Z", "2025-03-02T23:00:00Z"},
        {kBerlin, "2025-03-02T23:00:00Z", "2025-03-02T23:00:00Z"},
        // The day the clocks go forward at 02:00: midnight is still in winter time.
        {kBerlin, "2025-03-30T20:00:00Z", "2025-03-29T23:00:00Z"},
        {kBerlin, "2025-10-26T20:00:00Z", "2025-10-25T22:00:00Z"},
        {kNewYork, "2025-03-03T03:00:00Z", "2025-03-02T05:00:00Z"},
        // Sao Paulo went from 00:00 straight to 01:00 on 2018-11-04.
        {kSaoPaulo, "2018-11-04T15:00:00Z", "2018-11-04T03:00:00Z"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.calendar.startOfDay(at(c.instant)), at(c.start))
            << c.calendar.timeZoneID() << " " << c.instant;
    }
    EXPECT_EQ(kSaoPaulo.format(at("2018-11-04T03:00:00Z"), "HH:mm"), "01:00");
}

TEST(Calendar, AddingDaysKeepsTheWallTimeAcrossClockChanges)
{
    struct Case
    {
        // 09:00Z on 2025-03-29 is 10:00 in Berlin. One day later 10:00 is 08:00Z, only 23 hours
        // on, so adding 86400 seconds would give 11:00. In October the same step takes 25 hours.
        const char *from;
        int64_t days;
        const char *to;
    };
    // Berlin: 2025-03-30 has 23 hours, 2025-10-26 has 25.
    const Case cases[] = {
        {"2025-03-29T09:00:00Z", 1, "2025-03-30T08:00:00Z"},
        {"2025-03-30T08:00:00Z", -1, "2025-03-29T09:00:00Z"},
        {"2025-10-25T08:00:00Z", 1, "2025-10-26T09:00:00Z"},
        {"2025-03-03T10:00:00Z", -60, "2025-01-02T10:00:00Z"},
        {"2025-03-03T10:00:00Z", 0, "2025-03-03T10:00:00Z"},
        // 02:30 does not exist on 2025-03-30: the first moment after the gap, 03:00 summer time.
        {"2025-03-29T01:30:00Z", 1, "2025-03-30T01:00:00Z"},
    };
    for (const auto &c : cases) {
        // addingDays() returns an optional; an empty one equals no Date, so nullopt fails here
        // too.
        EXPECT_EQ(kBerlin.addingDays(at(c.from), c.days), at(c.to)) << c.from << " " << c.days;
    }
    EXPECT_EQ(kBerlin.format(at("2025-03-30T01:00:00Z"), "HH:mm"), "03:00");
}

TEST(Calendar, SameDayFollowsTheZone)
{
    // One second apart, these read 23:59:59 and 00:00:00 in Berlin, but 17:59:59 and 18:00:00 in
    // New York.
    const Date beforeMidnightInBerlin = at("2025-03-03T22:59:59Z");
    const Date afterMidnightInBerlin = at("2025-03-03T23:00:00Z");
    EXPECT_FALSE(kBerlin.isSameDay(beforeMidnightInBerlin, afterMidnightInBerlin));
    EXPECT_TRUE(kNewYork.isSameDay(beforeMidnightInBerlin, afterMidnightInBerlin));
    EXPECT_TRUE(kBerlin.isSameDay(afterMidnightInBerlin, at("2025-03-04T22:59:59Z")));
}

TEST(Calendar, FormatsInItsZoneAndLocale)
{
    const Date date = at("2025-03-03T08:05:00Z");
    struct Case
    {
        Calendar calendar;
        const char *pattern;
        const char *text;
    };
    // The locale chooses the digits as well as the words: ar_EG writes even a purely numeric
    // pattern in Arabic-Indic digits. Text that a program reads back needs en_US_POSIX.
    const Case cases[] = {
        {kBerlin, "yyyy-MM-dd HH:mm", "2025-03-03 09:05"},
        {kNewYork, "yyyy-MM-dd HH:mm", "2025-03-03 03:05"},
        {Calendar("Europe/Berlin", "ar_EG"), "HH:mm", "\u0660\u0669:\u0660\u0665"},
        {Calendar("Europe/Berlin", "en_US_POSIX"), "HH:mm", "09:05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.calendar.format(date, c.pattern), c.text) << c.calendar.localeID();

    EXPECT_EQ(kBerlin.mediumDate(date), "Mar 3, 2025");
    EXPECT_EQ(Calendar("Europe/Berlin", "de_DE").mediumDate(date), "03.03.2025");
}

TEST(Calendar, ParsesOnlyTheExactFormOfThePattern)
{
    const Calendar posix("Europe/Berlin", "en_US_POSIX");
    EXPECT_EQ(posix.parse("2025-03-04", "yyyy-MM-dd"), at("2025-03-03T23:00:00Z"));
    // Unlike date(), which carries extra days into the next month, parse() refuses 30 February and
    // month 13.
    for (const char *text :
         {"2025-3-4", "2025-03-4", "2025-03-04x", " 2025-03-04", "2025-03-04 ", "2025-02-30",
          "2025-13-01", "+2025-03-04", "2025/03/04", "", "notes"}) {
        EXPECT_FALSE(posix.parse(text, "yyyy-MM-dd")) << text;
    }
    // A day without a midnight starts after the gap.
    EXPECT_EQ(Calendar("America/Sao_Paulo").parse("2018-11-04", "yyyy-MM-dd"),
              at("2018-11-04T03:00:00Z"));
}

TEST(Calendar, CurrentFollowsTheHostZoneAndLocaleOfTheMoment)
{
    {
        test::ScopedEnv zone("TZ", "America/New_York");
        test::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        const Calendar calendar = Calendar::current();
        EXPECT_EQ(calendar.timeZoneID(), "America/New_York");
        EXPECT_EQ(calendar.localeID(), "de_DE");
    }
    {
        test::ScopedEnv zone("TZ", "Asia/Tokyo");
        // LC_ALL outranks LC_TIME, so it must be out of the way for the "C" below to count.
        test::ScopedEnv all("LC_ALL", nullptr);
        test::ScopedEnv time("LC_TIME", "C");
        const Calendar calendar = Calendar::current();
        EXPECT_EQ(calendar.timeZoneID(), "Asia/Tokyo");
        EXPECT_EQ(calendar.localeID(), "en_US_POSIX");
        EXPECT_EQ(calendar.hour(at("2025-03-03T00:00:00Z")), 9);
    }
}

TEST(Calendar, OneCalendarServesManyThreadsAtOnce)
{
    // Each thread asks about its own day; a calendar shared without its lock mixes the fields
    // of one thread's date into another's answer.
    constexpr int kThreads = 6;
    std::latch start(kThreads);
    // Each thread writes only its own element, which needs no lock. The elements are read after
    // the inner block, whose end joins the jthreads.
    std::vector<int> wrong(kThreads, 0);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // 11:00Z is noon in Berlin during winter time. The days run from 1 to 6 March,
                // before the clock change, so midnight is exactly 12 hours earlier.
                const Date noon = at("2025-03-01T11:00:00Z") + t * 86400.0;
                // Holds the threads back until all have arrived, so that their loops overlap.
                start.arrive_and_wait();
                for (int i = 0; i < 2000; ++i) {
                    const auto local = kBerlin.components(noon);
                    if (local.day != 1 + t || local.hour != 12 ||
                        kBerlin.startOfDay(noon) != noon - 12 * 3600.0)
                        ++wrong[t];
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << t;
}

} // namespace
} // namespace ondrix
