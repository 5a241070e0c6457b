#pragma once
// The texts of the background tasks window that are made from numbers: how long a task ran, how
// long ago it was made, and the heading of its activity log, each in the user's locale (ICU's
// default locale unless a locale name such as "de_DE" is given). Pure functions; any thread.

#include "OndrixCore/Values/Usage.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ondrix::tasktexts {

// A run time in minutes and seconds only (an hour is 60 minutes), in the narrow unit width, units
// of value zero left out, no fractional part: "2m 5s", "2m", "0s" in English. Negative times
// count as zero.
QString runTime(double seconds, const std::string &locale = {});

// The time since something happened as a live elapsed time reads: its two largest units from
// days down to seconds, in the short unit width, a trailing zero unit left out: "2 min, 5 sec",
// "1 hr", "0 sec" in English. Negative times count as zero.
QString elapsed(double seconds, const std::string &locale = {});

// A whole number with the grouping separators of the locale: "12,345" in English.
QString groupedInteger(int64_t value, const std::string &locale = {});

// The heading of a task's activity log: "Activity (" + the number of steps + " step", "s" unless
// there is exactly one, " · ", the input and output tokens of `usage` together (the cache counters
// are not counted) with grouping separators, and " tokens)".
QString activityHeading(size_t steps, const Usage &usage, const std::string &locale = {});

} // namespace ondrix::tasktexts
