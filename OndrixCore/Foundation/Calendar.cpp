#include "OndrixCore/Foundation/Calendar.h"

#include "OndrixCore/Foundation/Mutex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace ondrix {

namespace {

// ICU dates are milliseconds since 1970 as a double; keep far away from where its field
// arithmetic gives up (about 5.8 million years).
constexpr double kLimitSeconds = 1e13;

double clampedMillis(Date date)
{
    const double seconds = date.secondsSince1970;
    if (std::isnan(seconds))
        return 0;
    return std::clamp(seconds, -kLimitSeconds, kLimitSeconds) * 1000.0;
}

std::optional<Date> fromMillis(UDate millis)
{
    const double seconds = millis / 1000.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLimitSeconds)
        return std::nullopt;
    return Date{seconds};
}

std::string utf8(const icu::UnicodeString &text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// "de_DE.UTF-8@euro" names the locale "de_DE"; "C" and "POSIX" are the fixed English locale.
std::string hostLocaleID()
{
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id.empty() || id == "C" || id == "POSIX")
            return "en_US_POSIX";
        return id;
    }
    return "en_US_POSIX";
}

} // namespace

struct Calendar::Shared
{
    Shared(std::string zoneID, std::string localeIDText)
        : timeZoneID(std::move(zoneID)), localeID(std::move(localeIDText)), locale(localeID.c_str())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::TimeZone *zone =
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID));
        calendar = std::make_unique<icu::GregorianCalendar>(zone, locale, status); // adopts zone
        if (U_FAILURE(status)) {
            // Only an exhausted memory or missing ICU data gets here; a calendar in GMT still
            // answers every question.
            status = U_ZERO_ERROR;
            calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(),
                                                                icu::Locale::getRoot(), status);
        }
        calendar->setLenient(true);
        calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        // Proleptic Gregorian: no switch to the Julian calendar in 1582.
        calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    }

    // A formatter that counts in this calendar. Formatters are cheap next to the work their
    // callers do with them, and not safe to share between threads, so each call makes its own.
    std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern) const
    {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(
                icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
            locale, status);
        if (U_FAILURE(status))
            return nullptr;
        MutexLock lock(mutex);
        format->setCalendar(*calendar);
        return format;
    }

    const std::string timeZoneID;
    const std::string localeID;
    const icu::Locale locale;
    mutable Mutex mutex;
    // ICU keeps the fields of the last date it was given inside the calendar.
    std::unique_ptr<icu::GregorianCalendar> calendar ONDRIX_PT_GUARDED_BY(mutex);
};

Calendar::Calendar(std::string timeZoneID, std::string localeID)
    : m_shared(std::make_shared<Shared>(std::move(timeZoneID), std::move(localeID)))
{}

Calendar Calendar::current()
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    const std::string text = utf8(id);
    return Calendar(text.empty() ? std::string("UTC") : text, hostLocaleID());
}

const std::string &Calendar::timeZoneID() const
{
    return m_shared->timeZoneID;
}

const std::string &Calendar::localeID() const
{
    return m_shared->localeID;
}

Calendar::Components Calendar::components(Date date) const
{
    UErrorCode status = U_ZERO_ERROR;
    MutexLock lock(m_shared->mutex);
    icu::GregorianCalendar &calendar = *m_shared->calendar;
    calendar.setTime(clampedMillis(date), status);
    Components result;
    result.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    result.month = calendar.get(UCAL_MONTH, status) + 1;
    result.day = calendar.get(UCAL_DATE, status);
    result.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    result.minute = calendar.get(UCAL_MINUTE, status);
    result.second = calendar.get(UCAL_SECOND, status);
    result.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status))
        return Components{};
    return result;
}

std::optional<Date> Calendar::date(int32_t year, int32_t month, int32_t day, int32_t hour,
                                   int32_t minute, int32_t second) const
{
    UErrorCode status = U_ZERO_ERROR;
    MutexLock lock(m_shared->mutex);
    icu::GregorianCalendar &calendar = *m_shared->calendar;
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, year);
    calendar.set(UCAL_MONTH, month - 1);
    calendar.set(UCAL_DATE, day);
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, minute);
    calendar.set(UCAL_SECOND, second);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromMillis(millis);
}

Date Calendar::startOfDay(Date date) const
{
    const Components local = components(date);
    // Midnight of a day inside the range always exists in the range.
    return this->date(local.year, local.month, local.day).value_or(date);
}

std::optional<Date> Calendar::addingDays(Date date, int64_t days) const
{
    // Beyond this many days every result leaves the range anyway.
    constexpr int64_t kMaxDays = 200'000'000;
    if (days > kMaxDays || days < -kMaxDays)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    MutexLock lock(m_shared->mutex);
    icu::GregorianCalendar &calendar = *m_shared->calendar;
    calendar.setTime(clampedMillis(date), status);
    calendar.add(UCAL_DATE, static_cast<int32_t>(days), status);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromMillis(millis);
}

bool Calendar::isSameDay(Date a, Date b) const
{
    const Components first = components(a);
    const Components second = components(b);
    return first.year == second.year && first.month == second.month && first.day == second.day;
}

std::string Calendar::format(Date date, std::string_view pattern) const
{
    const auto formatter = m_shared->formatter(pattern);
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(clampedMillis(date), text);
    return utf8(text);
}

std::string Calendar::mediumDate(Date date) const
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, m_shared->locale));
    if (!formatter)
        return {};
    {
        MutexLock lock(m_shared->mutex);
        formatter->setCalendar(*m_shared->calendar);
    }
    icu::UnicodeString text;
    formatter->format(clampedMillis(date), text);
    return utf8(text);
}

std::optional<Date> Calendar::parse(std::string_view text, std::string_view pattern) const
{
    const auto formatter = m_shared->formatter(pattern);
    if (!formatter)
        return std::nullopt;
    // Strict about the text, but the calendar behind it stays lenient so that a day whose
    // midnight is skipped still reads (as the first moment after the gap).
    formatter->setLenient(false);
    formatter->setCalendarLenient(true);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate millis = formatter->parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    // Non-lenient ICU still takes "3" for "MM" and a sign or extra digits in places; writing
    // the moment back is the one test that the text has exactly the pattern's form.
    icu::UnicodeString written;
    formatter->format(millis, written);
    if (written != source)
        return std::nullopt;
    return fromMillis(millis);
}

} // namespace ondrix
