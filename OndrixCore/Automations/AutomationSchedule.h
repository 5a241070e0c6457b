#pragma once
// When an automation runs by itself: every so many minutes, daily or weekly at a local time.
// A plain value: copy it freely between threads.
//
// Weekdays are numbered 1 = Sunday ... 7 = Saturday; hours and minutes are local time in the
// user's zone at the moment a schedule is evaluated. Values out of range are kept as they are;
// such a schedule never runs (canRun).

#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstdint>
#include <string>

namespace ondrix {

struct AutomationSchedule
{
    enum class Kind { interval, daily, weekly };

    Kind kind = Kind::interval;
    int64_t minutes = 0; // interval only
    int64_t weekday = 0; // weekly only
    int64_t hour = 0;    // daily and weekly
    int64_t minute = 0;  // daily and weekly

    static AutomationSchedule interval(int64_t minutes);
    static AutomationSchedule daily(int64_t hour, int64_t minute);
    static AutomationSchedule weekly(int64_t weekday, int64_t hour, int64_t minute);

    // Whether the scheduler can ever run it: an interval of 1 minute or more (and short enough
    // to count in seconds), a time of day from 00:00 to 23:59, a weekday from 1 to 7.
    bool canRun() const;

    // A short English phrase such as "Every 2 hours", "Daily at 08:00", "Mondays at 09:30";
    // "Never (not a valid schedule)" for one that cannot run, whatever its numbers.
    std::string displayString() const;

    // By kind and the values that kind uses; fields of other kinds do not count.
    friend bool operator==(const AutomationSchedule &a, const AutomationSchedule &b);
};

// An object with exactly one case key ("interval", "daily" or "weekly") holding the case's
// integers under their names; other keys are ignored. No case key, or more than one, fails
// with "Invalid number of keys found, expected one.". A whole number beyond what 64 bits hold
// reads as the nearest end of their range (a schedule that cannot run, kept as one).
template <> struct JSONCoder<AutomationSchedule>
{
    static JSONValue encode(const AutomationSchedule &schedule, DateCoding dates);
    static AutomationSchedule decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
