// The words of the automations window that ICU makes: labels of new inputs, weekday names and
// the "Last run" date.

#include "OndrixApp/Windows/Automations/AutomationFormatting.h"

#include <gtest/gtest.h>

using namespace ondrix;

TEST(AutomationFormatting, InputLabelsCapitaliseEachWordOfThePlaceholder)
{
    const std::pair<const char *, const char *> cases[] = {
        {"topic", "Topic"},
        {"due_date", "Due Date"},
        {"input_name", "Input Name"},
        {"URL", "Url"},
        {"mIxEd_CASE", "Mixed Case"},
        {"über_größe", "Über Größe"},
        {"two  spaces", "Two  Spaces"},
    };
    for (const auto &[name, label] : cases)
        EXPECT_EQ(automationformat::inputLabel(name), label) << name;
}

TEST(AutomationFormatting, WeekdayNamesStartOnSunday)
{
    const std::vector<std::string> english = automationformat::weekdayNames("en_US");
    EXPECT_EQ(english, (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"}));
    const std::vector<std::string> german = automationformat::weekdayNames("de_DE");
    ASSERT_EQ(german.size(), 7u);
    EXPECT_EQ(german.front(), "Sonntag");
    EXPECT_EQ(german[1], "Montag");
    EXPECT_EQ(german.back(), "Samstag");
}

TEST(AutomationFormatting, RelativeDatesNameTheLargestUnitThatDiffers)
{
    const Date now = Date::fromISO8601("2025-03-05T10:00:00Z").value();
    const double minute = 60, hour = 3600, day = 86400;
    struct Case
    {
        double offset; // of the date from now, in seconds
        const char *locale;
        const char *text;
    };
    const Case cases[] = {
        {-day, "en_US", "yesterday"},
        {-day - 2 * hour, "en_US", "yesterday"},
        {-2 * day, "en_US", "2 days ago"},
        {-3 * hour, "en_US", "3 hours ago"},
        {-5 * minute, "en_US", "5 minutes ago"},
        {-1 * hour, "en_US", "1 hour ago"},
        {0, "en_US", "now"},
        {-8 * day, "en_US", "last week"},
        {-40 * day, "en_US", "last month"},
        {-366 * day, "en_US", "last year"},
        {day, "en_US", "tomorrow"},
        {2 * hour, "en_US", "in 2 hours"},
        {-day, "de_DE", "gestern"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(automationformat::relativeDate(now + c.offset, now, "UTC", c.locale), c.text)
            << c.offset << " " << c.locale;
    }
}
