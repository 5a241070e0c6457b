/*
 * Makes, checks, describes, compares and stores the three kinds of schedule: every so many
 * minutes, daily, or weekly. The kind decides which number fields count, and each switch below
 * looks at those of its own kind. Neither the factories nor decode() reject numbers out of range;
 * canRun() is the one place that judges them, and displayString() asks it first. A new kind
 * therefore needs a case in every switch as well as a key in encode() and decode().
 */
#include "OndrixCore/Automations/AutomationSchedule.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ondrix {

// Takes any number, even zero or a negative one; canRun() is what turns such a schedule down.
AutomationSchedule AutomationSchedule::interval(int64_t minutes)
{
    AutomationSchedule schedule;
    schedule.kind = Kind::interval;
    schedule.minutes = minutes;
    return schedule;
}

AutomationSchedule AutomationSchedule::daily(int64_t hour, int64_t minute)
{
    AutomationSchedule schedule;
    schedule.kind = Kind::daily;
    schedule.hour = hour;
    schedule.minute = minute;
    return schedule;
}

AutomationSchedule AutomationSchedule::weekly(int64_t weekday, int64_t hour, int64_t minute)
{
    AutomationSchedule schedule;
    schedule.kind = Kind::weekly;
    schedule.weekday = weekday;
    schedule.hour = hour;
    schedule.minute = minute;
    return schedule;
}

namespace {

std::string clockTime(int64_t hour, int64_t minute)
{
    // Two 64-bit numbers take at most 20 characters each, so with the colon and the terminator 42
    // bytes are enough.
    char buffer[64];
    // Pads to two digits: 9 and 5 give "09:05".
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, hour, minute);
    return buffer;
}

std::string weekdayName(int64_t weekday)
{
    static const char *const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // Days count from 1 for Sunday to 7 for Saturday, while the table starts at 0. The check keeps
    // the index inside it.
    if (weekday < 1 || weekday > 7)
        return "?";
    return names[weekday - 1];
}

} // namespace

bool AutomationSchedule::canRun() const
{
    const bool timeOfDay = hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
    switch (kind) {
    case Kind::interval:
        // The upper bound keeps minutes * 60, the interval in seconds, within 64 bits.
        return minutes >= 1 && minutes <= std::numeric_limits<int64_t>::max() / 60;
    case Kind::daily:
        return timeOfDay;
    case Kind::weekly:
        return timeOfDay && weekday >= 1 && weekday <= 7;
    }
    return false;
}

std::string AutomationSchedule::displayString() const
{
    // Shown as the scheduler treats it, not as numbers that name no time.
    if (!canRun())
        return "Never (not a valid schedule)";
    switch (kind) {
    case Kind::interval:
        // Days are tried before hours because every multiple of 1440 is also one of 60: 2880 reads
        // "Every 2 days", not 48 hours.
        if (minutes % 1440 == 0) {
            if (minutes == 1440)
                return "Every day";
            return "Every " + std::to_string(minutes / 1440) + " days";
        }
        // Only whole hours are shown as hours: 90 stays "Every 90 minutes", 120 becomes "Every 2
        // hours".
        if (minutes % 60 != 0)
            return "Every " + std::to_string(minutes) + " minutes";
        if (minutes == 60)
            return "Every hour";
        return "Every " + std::to_string(minutes / 60) + " hours";
    case Kind::daily:
        return "Daily at " + clockTime(hour, minute);
    case Kind::weekly:
        return weekdayName(weekday) + "s at " + clockTime(hour, minute);
    }
    return {};
}

// Fields that the kind does not use are left out, so a leftover hour in an interval makes no
// difference. These are also the fields encode() writes, so schedules that compare equal are
// stored alike.
bool operator==(const AutomationSchedule &a, const AutomationSchedule &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case AutomationSchedule::Kind::interval:
        return a.minutes == b.minutes;
    case AutomationSchedule::Kind::daily:
        return a.hour == b.hour && a.minute == b.minute;
    case AutomationSchedule::Kind::weekly:
        return a.weekday == b.weekday && a.hour == b.hour && a.minute == b.minute;
    }
    return false;
}

} // namespace ondrix

namespace ondrix {

JSONValue JSONCoder<AutomationSchedule>::encode(const AutomationSchedule &schedule, DateCoding)
{
    // The kind becomes the single outer key: daily at 9:05 is {"daily":{"hour":9,"minute":5}}.
    switch (schedule.kind) {
    case AutomationSchedule::Kind::interval:
        return JSONValue::object(
            {{"interval", JSONValue::object({{"minutes", schedule.minutes}})}});
    case AutomationSchedule::Kind::daily:
        return JSONValue::object(
            {{"daily", JSONValue::object({{"hour", schedule.hour}, {"minute", schedule.minute}})}});
    case AutomationSchedule::Kind::weekly:
        return JSONValue::object({{"weekly", JSONValue::object({{"weekday", schedule.weekday},
                                                                {"hour", schedule.hour},
                                                                {"minute", schedule.minute}})}});
    }
    return {};
}

namespace {

// A whole number of a schedule. One beyond what 64 bits hold (a file may say
// 9223372036854775807, which reads as 2^63) is held at the nearest end: such a schedule can
// never run either way, and it stays a schedule that says so rather than becoming none, which
// the next write would drop. Anything else fails as requireInt() does.
int64_t scheduleNumber(const JSONValue &values, std::string_view key)
{
    const JSONValue *member = values.find(key);
    const std::optional<double> number = member ? member->doubleValue() : std::nullopt;
    // A fraction such as 2.5, a missing key or a value that is no number skips the clamping and is
    // left to requireInt().
    if (number && std::trunc(*number) == *number) {
        // The bound is 2^63 because a double holds it exactly, which it cannot do for the largest
        // int64_t, 2^63 - 1. At the lower end -2^63 itself still fits, so only smaller numbers are
        // clamped.
        if (*number >= 9223372036854775808.0)
            return std::numeric_limits<int64_t>::max();
        if (*number < -9223372036854775808.0)
            return std::numeric_limits<int64_t>::min();
    }
    return requireInt(values, key);
}

} // namespace

AutomationSchedule JSONCoder<AutomationSchedule>::decode(const JSONValue &json, DateCoding)
{
    const auto &object = requireObject(json);
    // Counted before any is read, so that {"daily":…,"weekly":…} with a count of 2 fails instead
    // of quietly taking the first, and {} with 0 fails as well. Other keys are not counted.
    const int cases = static_cast<int>(object.contains("interval")) +
                      static_cast<int>(object.contains("daily")) +
                      static_cast<int>(object.contains("weekly"));
    if (cases != 1)
        throw DecodingValueError(DecodingValueError::Reason::wrongType,
                                 "Invalid number of keys found, expected one.");
    if (const auto *values = json.find("interval"))
        return AutomationSchedule::interval(scheduleNumber(*values, "minutes"));
    if (const auto *values = json.find("daily"))
        return AutomationSchedule::daily(scheduleNumber(*values, "hour"),
                                         scheduleNumber(*values, "minute"));
    // The count was one and the two other keys were absent, so find() has a member to return here.
    const JSONValue &values = *json.find("weekly");
    return AutomationSchedule::weekly(scheduleNumber(values, "weekday"),
                                      scheduleNumber(values, "hour"),
                                      scheduleNumber(values, "minute"));
}

} // namespace ondrix
