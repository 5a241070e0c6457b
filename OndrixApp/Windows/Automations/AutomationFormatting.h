#pragma once
// The words the automations window makes at run time, through ICU: the label of a new input,
// the words for a stored schedule the editor cannot show, the weekday names of the schedule
// editor and the "Last run" date in words. Pure functions: use them from any thread.

#include "OndrixCore/Automations/AutomationSchedule.h"
#include "OndrixCore/Foundation/Date.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondrix::automationformat {

// The label of the input of a placeholder: every "_" becomes a space, then each word starts
// with a capital and goes on in lower case ("due_date" gives "Due Date", "URL" gives "Url").
std::string inputLabel(std::string_view name);

// What the schedule editor says of a stored schedule its controls cannot show: the schedule as
// the scheduler treats it ("Never (not a valid schedule)", "Every 14 days"), its numbers as
// stored, and that a save keeps it until another schedule is chosen.
std::string keptScheduleText(const AutomationSchedule &schedule);

// The seven weekday names of the locale `localeID` ("en_US", "de_DE"), Sunday first, so that
// weekday n (1 = Sunday ... 7 = Saturday) is at n − 1.
std::vector<std::string> weekdayNames(const std::string &localeID);

// `date` said relative to `now` in the words of `localeID`, counted on the calendar of the zone
// `timeZoneID`: the largest unit in which the two differ (years, months, weeks, days, hours,
// minutes, seconds), by its name where the language has one ("yesterday", "last week",
// "tomorrow", "now"), else with the unit's long name ("3 hours ago", "in 2 days").
std::string relativeDate(Date date, Date now, const std::string &timeZoneID,
                         const std::string &localeID);

} // namespace ondrix::automationformat
