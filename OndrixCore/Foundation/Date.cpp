/*
 * Reads the clock and converts between seconds since 1970 and ISO 8601 text in UTC. Writing and
 * reading rest on a pair of inverse functions that map a day count to year, month and day and back
 * with integer arithmetic alone. Both directions work in whole seconds, so fractions do not
 * survive the text form.
 */
#include "OndrixCore/Foundation/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace ondrix {

Date Date::now()
{
    using namespace std::chrono;
    return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

namespace {

// Days since 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm), so that
// no time-zone state or mktime is involved.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 2025-03-03: era 5, year 25 of the era, day 2 of the year, giving 730485
    // + 9133 - 719468 = 20150.
    y -= m <= 2;
    // Division truncates toward zero; subtracting 399 first makes it round down for negative
    // years, keeping `yoe` within 0-399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. For day 20150, `doe` is 9133 and (9133 - 6)
    // / 365 gives year 25.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

std::string Date::iso8601() const
{
    // Rounds down, also before 1970: -0.5 becomes -1, which the correction below turns into day -1
    // and second 86399, written 1969-12-31T23:59:59Z.
    double whole = std::floor(secondsSince1970);
    // Keep the arithmetic in range; dates this far out are not meaningful anyway.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e14)
        whole = 0;
    const auto total = static_cast<long long>(whole);
    long long days = total / 86400;
    long long rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year, month, day,
                  rest / 3600, (rest / 60) % 60, rest % 60);
    return buffer;
}

std::optional<Date> Date::fromISO8601(std::string_view text)
{
    auto digits = [&](size_t at, size_t count, int &out) {
        if (at + count > text.size())
            return false;
        out = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    // The length test comes first because it makes the fixed indexes valid; 20 characters is the
    // shortest form, ending in "Z".
    if (text.size() < 20 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) ||
        text[7] != '-' || !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) ||
        text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    // Second 60 admits a leap second, which counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // The zone must follow the seconds directly, so a fraction such as "08:00:00.5Z" is refused.
    std::string_view zone = text.substr(19);
    long long offset = 0;
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(20, 2, oh) || !digits(23, 2, om))
            return std::nullopt;
        offset = (oh * 3600LL + om * 60LL) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const long long days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // A zone ahead of UTC has a positive offset, so it is subtracted: 09:00:00+01:00 becomes
    // 08:00:00Z.
    const long long seconds = days * 86400 + hour * 3600LL + minute * 60LL + second - offset;
    return Date{static_cast<double>(seconds)};
}

} // namespace ondrix
