#include "OndrixCore/Automations/ScheduleMath.h"

#include <cmath>
#include <limits>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace ondrix {

ScheduleCalendar ScheduleCalendar::current()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return ScheduleCalendar{text.empty() ? std::string("UTC") : text};
}

namespace {

// ICU dates are milliseconds since 1970 as a double; keep far away from where its field
// arithmetic gives up.
constexpr double kLimitSeconds = 1e13;

class LocalCalendar
{
public:
    explicit LocalCalendar(const ScheduleCalendar &calendar)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::TimeZone *zone =
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID));
        m_calendar = std::make_unique<icu::GregorianCalendar>(zone, status); // adopts the zone
        if (U_FAILURE(status)) {
            m_calendar.reset();
            return;
        }
        m_calendar->setLenient(true);
        m_calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        m_calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    }

    bool isValid() const { return m_calendar != nullptr; }

    // The local year, month and day of `date`.
    bool localDay(Date date, int32_t &year, int32_t &month, int32_t &day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(date.secondsSince1970 * 1000.0, status);
        year = m_calendar->get(UCAL_EXTENDED_YEAR, status);
        month = m_calendar->get(UCAL_MONTH, status);
        day = m_calendar->get(UCAL_DATE, status);
        return U_SUCCESS(status);
    }

    // The weekday (1 = Sunday) of a local day; `day` may run past the end of the month.
    std::optional<int32_t> weekday(int32_t year, int32_t month, int32_t day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->clear();
        m_calendar->set(UCAL_EXTENDED_YEAR, year);
        m_calendar->set(UCAL_MONTH, month);
        m_calendar->set(UCAL_DATE, day);
        m_calendar->set(UCAL_HOUR_OF_DAY, 12);
        const int32_t value = m_calendar->get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status))
            return std::nullopt;
        return value;
    }

    // The moment of a local wall time; skipped and repeated times follow the options above.
    std::optional<Date> moment(int32_t year, int32_t month, int32_t day, int32_t hour,
                               int32_t minute)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->clear();
        m_calendar->set(UCAL_EXTENDED_YEAR, year);
        m_calendar->set(UCAL_MONTH, month);
        m_calendar->set(UCAL_DATE, day);
        m_calendar->set(UCAL_HOUR_OF_DAY, hour);
        m_calendar->set(UCAL_MINUTE, minute);
        m_calendar->set(UCAL_SECOND, 0);
        m_calendar->set(UCAL_MILLISECOND, 0);
        const UDate millis = m_calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return Date{millis / 1000.0};
    }

private:
    std::unique_ptr<icu::GregorianCalendar> m_calendar;
};

// The first day, counting from the local day of `after`, whose wall time hour:minute (on a
// matching weekday when one is given) lies strictly after `after`.
std::optional<Date> nextLocalSlot(Date after, std::optional<int64_t> weekday, int64_t hour,
                                  int64_t minute, const ScheduleCalendar &calendar)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    if (weekday && (*weekday < 1 || *weekday > 7))
        return std::nullopt;
    if (!std::isfinite(after.secondsSince1970) || std::fabs(after.secondsSince1970) > kLimitSeconds)
        return std::nullopt;
    LocalCalendar local(calendar);
    if (!local.isValid())
        return std::nullopt;
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    if (!local.localDay(after, year, month, day))
        return std::nullopt;
    // Two weeks cover every weekday even when a zone drops a whole day from its calendar.
    for (int32_t offset = 0; offset < 15; ++offset) {
        if (weekday) {
            const auto dayOfWeek = local.weekday(year, month, day + offset);
            if (!dayOfWeek)
                return std::nullopt;
            if (*dayOfWeek != *weekday)
                continue;
        }
        const auto candidate = local.moment(year, month, day + offset, static_cast<int32_t>(hour),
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
                                               const ScheduleCalendar &calendar)
{
    switch (schedule.kind) {
    case AutomationSchedule::Kind::interval:
        if (schedule.minutes < 1 || schedule.minutes > std::numeric_limits<int64_t>::max() / 60)
            return std::nullopt;
        return after + static_cast<double>(schedule.minutes * 60);
    case AutomationSchedule::Kind::daily:
        return nextLocalSlot(after, std::nullopt, schedule.hour, schedule.minute, calendar);
    case AutomationSchedule::Kind::weekly:
        return nextLocalSlot(after, schedule.weekday, schedule.hour, schedule.minute, calendar);
    }
    return std::nullopt;
}

bool ScheduleMath::isDue(const Automation &automation, Date now, const ScheduleCalendar &calendar)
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
