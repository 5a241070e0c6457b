/*
 * Makes the texts the automations window shows: the note on a schedule its controls cannot
 * display, input labels, weekday names and relative dates. The last three go through ICU, with its
 * UTF-16 strings turned back into UTF-8 on the way out. Input labels use the root locale and so
 * read the same everywhere, while weekday names and relative dates follow the locale passed in.
 * ICU failures end in English weekday names or an empty date text.
 */
#include "OndrixApp/Windows/Automations/AutomationFormatting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <utility>

namespace ondrix::automationformat {

namespace {

std::string utf8(const icu::UnicodeString &text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::Locale locale(const std::string &localeID)
{
    return icu::Locale(localeID.c_str());
}

} // namespace

// Spells out the raw numbers, since they may not form a real time: a daily schedule at 25:00 reads
// "daily at hour 25, minute 0".
std::string keptScheduleText(const AutomationSchedule &schedule)
{
    const auto number = [](int64_t value) { return std::to_string(value); };
    std::string stored;
    switch (schedule.kind) {
    case AutomationSchedule::Kind::interval:
        stored = "every " + number(schedule.minutes) + " minutes";
        break;
    case AutomationSchedule::Kind::daily:
        stored = "daily at hour " + number(schedule.hour) + ", minute " + number(schedule.minute);
        break;
    case AutomationSchedule::Kind::weekly:
        stored = "weekly on day " + number(schedule.weekday) + " at hour " + number(schedule.hour) +
                 ", minute " + number(schedule.minute);
        break;
    }
    return schedule.displayString() + ": stored as " + stored +
           ". Saving keeps it as it is until you choose a schedule above.";
}

std::string inputLabel(std::string_view name)
{
    std::string spaced(name);
    // Done before title-casing, because ICU does not break words at an underscore: due_date would
    // become "Due_date" instead of "Due Date".
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(spaced);
    // Word boundaries of the root locale; the rest of each word goes to lower case.
    text.toTitle(nullptr, icu::Locale::getRoot());
    return utf8(text);
}

std::vector<std::string> weekdayNames(const std::string &localeID)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale(localeID), status);
    int32_t count = 0;
    // Indexed by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7); index 0 is empty.
    const icu::UnicodeString *days =
        U_SUCCESS(status) ? symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                icu::DateFormatSymbols::WIDE)
                          : nullptr;
    static constexpr std::array<const char *, 7> kEnglish = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::vector<std::string> names;
    for (int32_t day = UCAL_SUNDAY; day <= UCAL_SATURDAY; ++day) {
        // Falls back for each day on its own, so the result has seven names, Sunday first, even
        // when ICU gives none. The weekday number 1 is at index 0.
        if (days && day < count && !days[day].isEmpty())
            names.push_back(utf8(days[day]));
        else
            names.push_back(kEnglish[size_t(day - UCAL_SUNDAY)]);
    }
    return names;
}

std::string relativeDate(Date date, Date now, const std::string &timeZoneID,
                         const std::string &localeID)
{
    const icu::Locale where = locale(localeID);
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the time zone, so it is not deleted here.
    icu::GregorianCalendar calendar(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)), where, status);
    // ICU counts in milliseconds; dates out of its range are not worth words.
    const auto millis = [](Date value) {
        return std::clamp(value.secondsSince1970, -1e13, 1e13) * 1000.0;
    };
    calendar.setTime(millis(now), status);

    // Each difference is taken off before the next, smaller unit is counted, so the first unit
    // that differs is the largest one.
    static constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 7> kUnits = {
        {
            {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
            {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
            {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
            {UCAL_DATE, UDAT_REL_UNIT_DAY},
            {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
            {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
            {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
        }};
    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto &[field, relativeUnit] : kUnits) {
        // Positive when `date` is later than `now`. The call also moves the calendar towards
        // `date` by what it counted. From 5 March 07:00 to 3 March 06:00, year, month and week
        // give 0 and the day gives -2, so the loop stops at "2 days ago" in English.
        const int32_t difference = calendar.fieldDifference(millis(date), field, status);
        if (U_FAILURE(status))
            break;
        if (difference != 0) {
            offset = difference;
            unit = relativeUnit;
            break;
        }
    }
    // ICU calls do nothing once the status holds an error, so it is reset before the formatter is
    // made. The text then falls back to an offset of 0 seconds, which is "now" in English.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        offset = 0;
        unit = UDAT_REL_UNIT_SECOND;
    }

    icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        formatter.format(offset, unit, text, status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

} // namespace ondrix::automationformat
