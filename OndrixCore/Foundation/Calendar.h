#pragma once
// The Gregorian calendar of one time zone and one locale: local days, hours and minutes of a
// date, the start of a day, day arithmetic that keeps the wall time, and date formats. A value:
// copies share one ICU calendar behind a lock, so any copy may be used from any thread at once.
//
// Local wall times that a clock change skips resolve to the first moment after the gap; wall
// times that occur twice resolve to their first occurrence.

#include "OndrixCore/Foundation/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

class Calendar
{
public:
    // A calendar in the zone `timeZoneID` (an IANA id such as "Europe/Berlin", or a custom id
    // such as "GMT+02:00"; an unknown id behaves as GMT) formatting for the locale `localeID`
    // ("en_US", "de_DE"; "en_US_POSIX" gives fixed Western digits and English names).
    explicit Calendar(std::string timeZoneID, std::string localeID = "en_US_POSIX");

    // The host's zone (TZ counts) and locale (LC_ALL, LC_TIME, LANG) as they are at this
    // moment; a zone changed while the program runs is picked up by the next call.
    static Calendar current();

    const std::string &timeZoneID() const;
    const std::string &localeID() const;

    // The local fields of a date. `month` runs 1-12, `weekday` 1 (Sunday) to 7; `year` is the
    // astronomical year (1 BC is 0).
    struct Components
    {
        int32_t year = 1970;
        int32_t month = 1;
        int32_t day = 1;
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
        int32_t weekday = 5;

        friend bool operator==(const Components &, const Components &) = default;
    };

    // Dates that are not finite or lie more than 1e13 seconds from 1970 (300,000 years) are
    // read as the nearest date inside that range (NaN as 1970).
    Components components(Date date) const;
    int32_t year(Date date) const { return components(date).year; }
    int32_t month(Date date) const { return components(date).month; }
    int32_t day(Date date) const { return components(date).day; }
    int32_t hour(Date date) const { return components(date).hour; }
    int32_t minute(Date date) const { return components(date).minute; }

    // The moment of a local wall time. Fields may run past their range (day 32 is the first of
    // the next month, month 13 the next January). nullopt when the moment lies outside the
    // range above.
    std::optional<Date> date(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                             int32_t minute = 0, int32_t second = 0) const;

    // The first moment of the local day of `date`: midnight, or the first moment after the gap
    // on a day whose midnight a clock change skips.
    Date startOfDay(Date date) const;

    // The same wall time `days` days later (earlier when negative). On a day where that wall
    // time is skipped, the first moment after the gap. nullopt when the result leaves the range.
    std::optional<Date> addingDays(Date date, int64_t days) const;

    // Whether both dates fall on the same local day.
    bool isSameDay(Date a, Date b) const;

    // The date written with an ICU pattern ("yyyy-MM-dd", "HH:mm") in this zone and locale.
    std::string format(Date date, std::string_view pattern) const;

    // The locale's medium date style ("Mar 3, 2025" in en_US).
    std::string mediumDate(Date date) const;

    // The moment a text written in `pattern` names, read strictly: the whole text, in exactly
    // the form the pattern writes ("2025-3-4" or "2025-03-04x" do not read as "yyyy-MM-dd").
    // Fields the pattern leaves out take their start (a day pattern gives the start of the day).
    std::optional<Date> parse(std::string_view text, std::string_view pattern) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace ondrix
