#pragma once
// Plans one day: the day's calendar events plus a fixed series of suggestions (a slow start,
// an inbox block, lunch, two deep-work blocks, small tasks, a break and winding down), each
// placed into the free time that the events and the earlier suggestions leave. plan() is pure:
// no I/O, no clock, no state; it may run on any thread.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Insights/CalendarItem.h"
#include "OndrixCore/Insights/DayPlan.h"
#include "OndrixCore/Insights/Rhythm.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

class DayPlanner
{
public:
    DayPlanner() = delete;

    struct Inputs
    {
        Inputs(Date day, std::vector<CalendarItem> events, Rhythm rhythm, int64_t repliesNeeded,
               std::vector<std::string> tasks)
            : day(day), events(std::move(events)), rhythm(std::move(rhythm)),
              repliesNeeded(repliesNeeded), tasks(std::move(tasks))
        {}

        Date day;                         // any instant of the day to plan
        std::vector<CalendarItem> events; // the entries to respect, in any order
        Rhythm rhythm;                    // wake, bedtime and the two hour lists
        int64_t repliesNeeded = 0;        // mails waiting for the user's reply
        std::vector<std::string> tasks;   // taken in this order
    };

    // The plan of the local day of `inputs.day` in `calendar` (production passes
    // Calendar::current()). The calendar gives only the start of that day; every other instant
    // is that start plus whole seconds, so on a day with a clock change the wall times after
    // the change move by the change. Never fails.
    static DayPlan plan(const Inputs &inputs, const Calendar &calendar);
};

} // namespace ondrix
