#include "OndrixCore/Automations/ScheduleMath.h"

#include <cmath>

namespace ondrix {

namespace {

// The first day, counting from the local day of `after`, whose wall time hour:minute (on a
// matching weekday when one is given) lies strictly after `after`.
std::optional<Date> nextLocalSlot(Date after, std::optional<int64_t> weekday, int64_t hour,
                                  int64_t minute, const Calendar &calendar)
{
    // The calendar reads dates this far out as the edge of its range; such a date has no slot.
    if (!std::isfinite(after.secondsSince1970) || std::fabs(after.secondsSince1970) > 1e13)
        return std::nullopt;
    const Calendar::Components local = calendar.components(after);
    // Two weeks cover every weekday even when a zone drops a whole day from its calendar.
    for (int32_t offset = 0; offset < 15; ++offset) {
        if (weekday) {
            // Noon of the day exists in every zone, whatever clock change the day has.
            const auto noon = calendar.date(local.year, local.month, local.day + offset, 12);
            if (!noon)
                return std::nullopt;
            if (calendar.components(*noon).weekday != *weekday)
                continue;
        }
        const auto candidate =
            calendar.date(local.year, local.month, local.day + offset, static_cast<int32_t>(hour),
                          static_cast<int32_t>(minute));
        if (!candidate)
            return std::nullopt;
        if (*candidate > after)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<Date> ScheduleMath::nextFireDate(Date after, const AutomationSchedule &schedule,
                                               const Calendar &calendar)
{
    if (!schedule.canRun())
        return std::nullopt;
    switch (schedule.kind) {
    case AutomationSchedule::Kind::interval:
        return after + static_cast<double>(schedule.minutes * 60);
    case AutomationSchedule::Kind::daily:
        return nextLocalSlot(after, std::nullopt, schedule.hour, schedule.minute, calendar);
    case AutomationSchedule::Kind::weekly:
        return nextLocalSlot(after, schedule.weekday, schedule.hour, schedule.minute, calendar);
    }
    return std::nullopt;
}

bool ScheduleMath::isDue(const Automation &automation, Date now, const Calendar &calendar)
{
    if (!automation.isEnabled || !automation.schedule)
        return false;
    const Date anchor = automation.scheduleAnchor.value_or(automation.createdAt);
    Date base = anchor;
    if (automation.lastRunAt && *automation.lastRunAt > anchor)
        base = *automation.lastRunAt;
    const auto next = nextFireDate(base, *automation.schedule, calendar);
    return next && *next <= now;
}

} // namespace ondrix
