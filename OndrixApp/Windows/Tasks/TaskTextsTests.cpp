// The numbers of the background tasks window as people read them: run times in minutes and
// seconds, elapsed times, and the heading of a task's activity log, in English and German.

#include "OndrixApp/Windows/Tasks/TaskTexts.h"

#include <gtest/gtest.h>
#include <string>

using namespace ondrix;

// Each test walks a table of cases through one formatting function and compares the result as
// UTF-8 text. The trace names the case that failed, and because the checks are EXPECT, the cases
// after it still run. The locale is passed by name with every call.
TEST(TaskTexts, RunTimesShowMinutesAndSecondsWithoutZeroUnitsOrFractions)
{
    struct Case
    {
        double seconds;
        const char *english;
        const char *german;
    };
    // 59.99 gives 59s, so fractions are cut, not rounded. 3725 is 62 * 60 + 5: minutes run past 59
    // and no hours appear.
    const Case cases[] = {
        {125, "2m 5s", "2 Min., 5 Sek."},
        {120, "2m", "2 Min."},
        {0.4, "0s", "0 Sek."},
        {0, "0s", "0 Sek."},
        {59.99, "59s", "59 Sek."},
        {3725, "62m 5s", "62 Min., 5 Sek."},
        {-3, "0s", "0 Sek."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(tasktexts::runTime(c.seconds, "en_US").toStdString(), c.english);
        EXPECT_EQ(tasktexts::runTime(c.seconds, "de_DE").toStdString(), c.german);
    }
}

TEST(TaskTexts, ElapsedTimesShowTheirTwoLargestUnits)
{
    struct Case
    {
        double seconds;
        const char *english;
    };
    // 3725 is 1 hr, 2 min and 5 sec, and the third unit is dropped. 90061 holds one of each unit,
    // of which day and hour stay.
    const Case cases[] = {
        {0, "0 sec"},          {0.9, "0 sec"},         {5, "5 sec"},
        {65, "1 min, 5 sec"},  {120, "2 min"},         {3600, "1 hr"},
        {3725, "1 hr, 2 min"}, {90061, "1 day, 1 hr"}, {-20, "0 sec"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(tasktexts::elapsed(c.seconds, "en_US").toStdString(), c.english);
    }
}

TEST(TaskTexts, TheActivityHeadingCountsStepsAndOnlyInputAndOutputTokens)
{
    struct Case
    {
        size_t steps;
        Usage usage;
        const char *locale;
        const char *expected;
    };
    // 120 + 30 gives 150; the 5000 and 7000 are left out. For de_DE only the digit grouping
    // changes.
    const Case cases[] = {
        {0, Usage{}, "en_US", "Activity (0 steps · 0 tokens)"},
        {1, Usage{120, 30, 5000, 7000}, "en_US", "Activity (1 step · 150 tokens)"},
        {2, Usage{12000, 345, 0, 0}, "en_US", "Activity (2 steps · 12,345 tokens)"},
        {2, Usage{12000, 345, 0, 0}, "de_DE", "Activity (2 steps · 12.345 tokens)"},
        {11, Usage{1, 0, 0, 0}, "en_US", "Activity (11 steps · 1 tokens)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(tasktexts::activityHeading(c.steps, c.usage, c.locale).toStdString(), c.expected);
    }
}
