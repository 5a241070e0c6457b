#pragma once
// The next slot of a schedule and the due test of an automation. Pure functions: thread-safe.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/Date.h"

#include <optional>
#include <string>

namespace ondrix {

// The calendar that daily and weekly slots are counted in: Gregorian, in one time zone.
struct ScheduleCalendar
{
    // An IANA zone id such as "America/New_York", or a custom id such as "GMT+02:00".
    std::string timeZoneID;

    // The host's time zone as it is at this moment (a changed zone is picked up at once).
    static ScheduleCalendar current();
};

namespace ScheduleMath {

// The first slot strictly after `after`, or nullopt when there is none: an interval of 0 or
// fewer minutes (or so many that they overflow when turned into seconds), or local components
// that no day has (an hour outside 0-23, a minute outside 0-59, a weekday outside 1-7).
// A local time skipped by a clock change counts as the first moment after the gap; a local time
// that occurs twice counts at its first occurrence.
std::optional<Date> nextFireDate(Date after, const AutomationSchedule &schedule,
                                 const ScheduleCalendar &calendar);

// Whether the automation should fire at `now`: enabled, scheduled, and its next slot after the
// later of its anchor (scheduleAnchor, else createdAt) and its last run is at or before `now`.
bool isDue(const Automation &automation, Date now, const ScheduleCalendar &calendar);

} // namespace ScheduleMath

} // namespace ondrix
