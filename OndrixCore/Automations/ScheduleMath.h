#pragma once
// The next slot of a schedule and the due test of an automation. Pure functions: thread-safe.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"

#include <optional>

namespace ondrix {

// Daily and weekly slots are counted in the calendar passed in; production passes
// Calendar::current(), so a changed host zone is picked up at the next check.
namespace ScheduleMath {

// The first slot strictly after `after`, or nullopt when there is none: an interval of 0 or
// fewer minutes (or so many that they overflow when turned into seconds), or local components
// that no day has (an hour outside 0-23, a minute outside 0-59, a weekday outside 1-7).
// A local time skipped by a clock change counts as the first moment after the gap; a local time
// that occurs twice counts at its first occurrence.
std::optional<Date> nextFireDate(Date after, const AutomationSchedule &schedule,
                                 const Calendar &calendar);

// Whether the automation should fire at `now`: enabled, scheduled, and its next slot after the
// later of its anchor (scheduleAnchor, else createdAt) and its last run is at or before `now`.
bool isDue(const Automation &automation, Date now, const Calendar &calendar);

} // namespace ScheduleMath

} // namespace ondrix
