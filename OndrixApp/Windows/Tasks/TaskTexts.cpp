/*
 * Turns durations and counts into display text, with ICU doing the locale's part. Both duration
 * functions first reduce the seconds to a whole, non-negative count, then build two parallel
 * lists, amounts with their unit makers and English suffixes. The first list goes to ICU; the
 * suffixes serve when ICU reports a failure, so a caller gets text either way. Token counts take a
 * separate path through ICU's number format, with plain digits as the fallback. No state is kept
 * between calls.
 */
#include "OndrixApp/Windows/Tasks/TaskTexts.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <utility>
#include <vector>

namespace ondrix::tasktexts {

namespace {

using UnitMaker = icu::MeasureUnit *(*)(UErrorCode &);

// An empty name selects ICU's current default locale, which is looked up anew on each call.
icu::Locale localeNamed(const std::string &name)
{
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

QString fromICU(const icu::UnicodeString &text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

// Whole seconds of a duration: negative, unknown and fractional parts fall away.
int64_t wholeSeconds(double seconds)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up as 0.
    if (!(seconds > 0))
        return 0;
    // The limit as a double rounds up to 2^63, one past the largest int64_t, so the test must be
    // >= for the cast below to stay in range. Infinity is caught here too.
    if (seconds >= double(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return int64_t(std::floor(seconds));
}

// `amounts` of their units in `width`, or none when ICU cannot format them.
std::optional<QString> formatMeasures(const std::vector<std::pair<int64_t, UnitMaker>> &amounts,
                                      UMeasureFormatWidth width, const std::string &locale)
{
    // One status runs through all the ICU calls below; it has to be checked before each result is
    // used.
    UErrorCode status = U_ZERO_ERROR;
    const icu::MeasureFormat format(localeNamed(locale), width, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::vector<icu::Measure> measures;
    measures.reserve(amounts.size());
    for (const auto &[amount, makeUnit] : amounts) {
        // The maker hands over a unit the caller owns, so the failure path must delete it until a
        // measure has adopted it.
        icu::MeasureUnit *unit = makeUnit(status);
        if (U_FAILURE(status) || !unit) {
            delete unit;
            return std::nullopt;
        }
        // The measure adopts the unit, also when it fails.
        measures.emplace_back(icu::Formattable(amount), unit, status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    // Formatting the whole list in one call leaves the separator and the joining of the units to
    // the locale.
    format.formatMeasures(measures.data(), int32_t(measures.size()), text, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromICU(text);
}

// The English narrow form, for a locale ICU cannot format in.
QString plainNarrow(const std::vector<std::pair<int64_t, UnitMaker>> &amounts,
                    const std::vector<const char *> &suffixes)
{
    // Reads suffixes by the index of amounts, so that list must be at least as long. Amounts 2 and
    // 5 with "m" and "s" give "2m 5s".
    QStringList parts;
    for (size_t i = 0; i < amounts.size(); ++i)
        parts.append(QString::number(amounts[i].first) + QLatin1String(suffixes[i]));
    return parts.join(QLatin1Char(' '));
}

int64_t saturatingSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // which limit to return.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

QString runTime(double seconds, const std::string &locale)
{
    const int64_t total = wholeSeconds(seconds);
    // Minutes are not carried into hours: 3725 seconds give 62 minutes and a rest of 5, "62m 5s"
    // in English.
    const int64_t minutes = total / 60;
    const int64_t rest = total % 60;

    std::vector<std::pair<int64_t, UnitMaker>> amounts;
    std::vector<const char *> suffixes;
    if (minutes != 0) {
        amounts.emplace_back(minutes, &icu::MeasureUnit::createMinute);
        suffixes.push_back("m");
    }
    // Zero units are left out, but a run of no whole second still says "0s".
    if (rest != 0 || minutes == 0) {
        amounts.emplace_back(rest, &icu::MeasureUnit::createSecond);
        suffixes.push_back("s");
    }
    return formatMeasures(amounts, UMEASFMT_WIDTH_NARROW, locale)
        .value_or(plainNarrow(amounts, suffixes));
}

QString elapsed(double seconds, const std::string &locale)
{
    const int64_t total = wholeSeconds(seconds);
    const std::pair<int64_t, UnitMaker> units[] = {
        {86400, &icu::MeasureUnit::createDay},
        {3600, &icu::MeasureUnit::createHour},
        {60, &icu::MeasureUnit::createMinute},
        {1, &icu::MeasureUnit::createSecond},
    };
    // Same order as the units above, since one index picks from both. The leading space belongs to
    // the suffix because plainNarrow puts none between number and unit.
    const char *const shortSuffixes[] = {" d", " hr", " min", " sec"};

    // Starts at seconds so that a total of 0, which reaches none of the units, still gives "0
    // sec".
    size_t first = 3;
    for (size_t i = 0; i < 4; ++i) {
        if (total >= units[i].first) {
            first = i;
            break;
        }
    }
    std::vector<std::pair<int64_t, UnitMaker>> amounts{
        {total / units[first].first, units[first].second}};
    std::vector<const char *> suffixes{shortSuffixes[first]};
    if (first + 1 < 4) {
        // Only the unit directly below the first is considered. 90061 seconds give 1 day and 3661
        // / 3600 = 1 hour; 86520 seconds give 1 day and 120 / 3600 = 0 hours, so just the day is
        // shown and the 2 minutes are dropped.
        const int64_t next = (total % units[first].first) / units[first + 1].first;
        if (next != 0) {
            amounts.emplace_back(next, units[first + 1].second);
            suffixes.push_back(shortSuffixes[first + 1]);
        }
    }
    return formatMeasures(amounts, UMEASFMT_WIDTH_SHORT, locale)
        .value_or(plainNarrow(amounts, suffixes));
}

QString groupedInteger(int64_t value, const std::string &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(localeNamed(locale), status));
    // Without a usable formatter the number appears as plain digits with no separators.
    if (U_FAILURE(status) || !format)
        return QString::number(value);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(value, text);
    return fromICU(text);
}

QString activityHeading(size_t steps, const Usage &usage, const std::string &locale)
{
    // Saturates so that huge counters show the largest int64_t instead of overflowing. Inputs of
    // 1200 and outputs of 34 read "1,234 tokens" in English.
    const int64_t tokens = saturatingSum(usage.inputTokens, usage.outputTokens);
    return QStringLiteral("Activity (") + QString::number(steps) + QStringLiteral(" step") +
           (steps == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" · ") +
           groupedInteger(tokens, locale) + QStringLiteral(" tokens)");
}

} // namespace ondrix::tasktexts
