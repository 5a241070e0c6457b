#pragma once
// A point in time as seconds since 1970-01-01 00:00 UTC, kept as a double (sub-second
// precision). A plain value: copy it freely between threads.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

struct Date
{
    double secondsSince1970 = 0;

    // Seconds between 1970-01-01 and 2001-01-01, the reference date of the default date coding.
    static constexpr double kReferenceDateOffset = 978307200.0;

    static Date now();
    static Date fromReferenceDate(double secondsSince2001)
    {
        return Date{secondsSince2001 + kReferenceDateOffset};
    }
    double secondsSinceReferenceDate() const { return secondsSince1970 - kReferenceDateOffset; }

    // ISO-8601 internet date-time in UTC with whole seconds, e.g. "2025-03-01T09:30:00Z".
    // Fractions are truncated toward the past, never rounded.
    std::string iso8601() const;

    // Reads "YYYY-MM-DDTHH:MM:SSZ" (a numeric offset such as +02:00 is accepted too).
    // Returns nullopt for any other form.
    static std::optional<Date> fromISO8601(std::string_view text);

    Date operator+(double seconds) const { return Date{secondsSince1970 + seconds}; }
    Date operator-(double seconds) const { return Date{secondsSince1970 - seconds}; }
    double operator-(const Date &other) const { return secondsSince1970 - other.secondsSince1970; }
    auto operator<=>(const Date &) const = default;
};

} // namespace ondrix
