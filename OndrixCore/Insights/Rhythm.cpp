/*
 * Learns when the user's day starts and ends and which hours go to focus and messages, then
 * describes, stores and hashes the result. learn() looks for long gaps, first in the display
 * history and then, for days not yet marked, between active samples; each gap gives one wake and
 * one bedtime candidate, and medians of these become the learned times. It then counts active
 * samples per hour and per app for the hour lists and top apps. Whatever lacks enough data keeps
 * its default, and summary() words its text by daysObserved and hoursMeasured.
 */
#include "OndrixCore/Insights/Rhythm.h"

#include "OndrixCore/Insights/AppCategory.h"
#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace ondrix {

namespace {

constexpr double kLongGapSeconds = 14400; // four hours without the screen or the user
constexpr int kEarliestWakeHour = 3;
constexpr int kLatestWakeHour = 14;

// The local reading of one date, taken once: the calendar is the costly part of learning.
struct Local
{
    int32_t hour = 0;
    int64_t minuteOfDay = 0;
    // Year, month and day packed into one number: equal exactly when dayKey() is equal.
    int64_t day = 0;
};

// 7 March 2025 packs to (2025 * 100 + 3) * 100 + 7 = 20250307. The year is widened first so that
// the products are computed in 64 bits.
Local localOf(Date date, const Calendar &calendar)
{
    const Calendar::Components c = calendar.components(date);
    return Local{c.hour, int64_t{c.hour} * 60 + c.minute,
                 (int64_t{c.year} * 100 + c.month) * 100 + c.day};
}

// Both ends are inclusive, so 03:00 and 14:59 count and 15:00 does not.
bool isWakeHour(int32_t hour)
{
    return hour >= kEarliestWakeHour && hour <= kLatestWakeHour;
}

// A day that ends shortly after midnight ends late on the evening before.
int64_t bedtimeCandidate(int64_t minuteOfDay)
{
    // 00:40 becomes 1480 and so sorts after 23:30 (1410) instead of far before it. learn() takes
    // the median modulo 1440 to undo the shift.
    return minuteOfDay < 720 ? minuteOfDay + 1440 : minuteOfDay;
}

// The element at index count / 2 of the ascending order: the middle, or the upper middle.
int64_t upperMedian(std::vector<int64_t> values)
{
    // `values` must not be empty; learn() checks before calling. For 420, 450, 480, 510 the index
    // is 2 and the result 480.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The hours whose count reaches `threshold`, the `limit` highest counts, ascending.
std::vector<int64_t> busiestHours(const std::array<int64_t, 24> &counts, int64_t threshold,
                                  size_t limit)
{
    std::vector<int64_t> hours;
    for (int64_t hour = 0; hour < 24; ++hour) {
        if (counts[static_cast<size_t>(hour)] >= threshold)
            hours.push_back(hour);
    }
    // The hours were collected in ascending order, so with a stable sort the earlier hour wins a
    // tie. With counts of 6 at 10, 9 at 11, 6 at 15 and 6 at 16, a limit of 3 keeps 11, 10, 15,
    // returned as 10, 11, 15.
    std::stable_sort(hours.begin(), hours.end(), [&](int64_t a, int64_t b) {
        return counts[static_cast<size_t>(a)] > counts[static_cast<size_t>(b)];
    });
    // The cut must come while the list is ordered by count; sorting by hour first would keep the
    // earliest hours, not the busiest.
    if (hours.size() > limit)
        hours.resize(limit);
    std::sort(hours.begin(), hours.end());
    return hours;
}

std::string hourList(const std::vector<int64_t> &hours)
{
    std::string text;
    for (size_t i = 0; i < hours.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += Rhythm::clock(hours[i] * 60);
    }
    return text;
}

// A stored hour list as far as it names hours of the day: a damaged file's other numbers are
// dropped, like every reader of the insights folder keeps its numbers in range.
std::vector<int64_t> hoursOfTheDay(std::vector<int64_t> hours)
{
    // Without this a stored 25 would be shown as "01:00", because clock() wraps around the day.
    std::erase_if(hours, [](int64_t hour) { return hour < 0 || hour > 23; });
    return hours;
}

} // namespace

std::string Rhythm::clock(int64_t minutes)
{
    // In C++ the remainder takes the sign of the dividend: -30 stays -30 here, and adding 1440
    // gives 1410, "23:30".
    int64_t m = minutes % 1440;
    if (m < 0)
        m += 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, m / 60, m % 60);
    return text;
}

std::string Rhythm::dayKey(Date date, const Calendar &calendar)
{
    // The separators matter because nothing is padded: without them 2025-1-11 and 2025-11-1 would
    // both read 2025111.
    const Calendar::Components c = calendar.components(date);
    return std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
}

Rhythm Rhythm::learn(const std::vector<ScreenEvent> &screen,
                     const std::vector<ActivitySample> &samples, const Calendar &calendar)
{
    Rhythm rhythm = defaults();
    std::vector<int64_t> wakeCandidates;
    std::vector<int64_t> bedtimeCandidates;
    // Filled by both passes; the activity pass also consults it to skip days already marked, and
    // its size counts towards daysObserved.
    std::set<int64_t> markedDays;

    // Screen: a display that stayed off for four hours and came on in the morning marks the
    // end of one day and the start of the next.
    std::vector<ScreenEvent> events = screen;
    // Pairing each switch-on with the off before it needs date order, which the caller does not
    // promise.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScreenEvent &a, const ScreenEvent &b) { return a.date < b.date; });
    std::optional<Date> pendingOff;
    for (const ScreenEvent &event : events) {
        if (!event.isOn) {
            // A later off replaces an earlier one, so the gap runs from the last off before the
            // display came on.
            pendingOff = event.date;
            continue;
        }
        if (!pendingOff)
            continue;
        const Local on = localOf(event.date, calendar);
        // Off at 23:30 and on at 07:10 is a gap of 27600 seconds, giving wake 430 and bedtime
        // 1410.
        if (event.date - *pendingOff >= kLongGapSeconds && isWakeHour(on.hour)) {
            wakeCandidates.push_back(on.minuteOfDay);
            bedtimeCandidates.push_back(
                bedtimeCandidate(localOf(*pendingOff, calendar).minuteOfDay));
            markedDays.insert(on.day);
        }
        // The off is used up even when the gap did not qualify. Otherwise off 23:00, on 01:00, on
        // 07:00 would count as eight dark hours.
        pendingOff.reset();
    }

    // Activity: the same gap between two active samples, for days the screen did not mark.
    struct Active
    {
        // Points into the caller's `samples`, which stays unchanged for the whole call, so sorting
        // moves no sample data.
        const ActivitySample *sample;
        Local local;
    };
    std::vector<Active> active;
    active.reserve(samples.size());
    for (const ActivitySample &sample : samples) {
        // Dropping inactive samples turns an idle stretch into a gap between its active
        // neighbours.
        if (sample.isActive())
            active.push_back(Active{&sample, {}});
    }
    std::stable_sort(active.begin(), active.end(), [](const Active &a, const Active &b) {
        return a.sample->date < b.sample->date;
    });
    for (Active &entry : active)
        entry.local = localOf(entry.sample->date, calendar);
    for (size_t i = 1; i < active.size(); ++i) {
        const Active &previous = active[i - 1];
        const Active &current = active[i];
        // The screen's reading of a day takes precedence, and within this pass only the first
        // qualifying gap of a day counts. With samples at 23:00, 07:00 and 12:00 the day starts at
        // 07:00, though the next gap is five hours too.
        if (current.sample->date - previous.sample->date >= kLongGapSeconds &&
            isWakeHour(current.local.hour) && !markedDays.contains(current.local.day)) {
            wakeCandidates.push_back(current.local.minuteOfDay);
            bedtimeCandidates.push_back(bedtimeCandidate(previous.local.minuteOfDay));
            markedDays.insert(current.local.day);
        }
    }

    if (!wakeCandidates.empty())
        rhythm.wake = upperMedian(std::move(wakeCandidates));
    // Bedtimes of 23:30, 00:10 and 00:40 are held as 1410, 1450 and 1480; the median 1450 becomes
    // 10, which is 00:10.
    if (!bedtimeCandidates.empty())
        rhythm.bedtime = upperMedian(std::move(bedtimeCandidates)) % 1440;

    const auto marked = static_cast<int64_t>(markedDays.size());
    // Display events alone can teach wake and bedtime but say nothing about hours or apps, so
    // those keep their defaults and hoursMeasured stays false.
    if (active.empty()) {
        rhythm.daysObserved = marked;
        return rhythm;
    }

    std::array<int64_t, 24> focusCounts{};
    std::array<int64_t, 24> messageCounts{};
    // Apps in the order first seen, so that equal counts keep a repeatable order.
    std::vector<std::pair<std::string, int64_t>> appCounts;
    std::unordered_map<std::string, size_t> appIndex;
    std::set<int64_t> activeDays;
    for (const Active &entry : active) {
        const auto hour = static_cast<size_t>(entry.local.hour);
        switch (AppCategory::classify(entry.sample->app, entry.sample->bundleID)) {
        case AppCategory::Kind::deepWork:
            ++focusCounts[hour];
            break;
        case AppCategory::Kind::communication:
            ++messageCounts[hour];
            break;
        default:
            break;
        }
        // A new app is given the index of the slot appended just below; a known app keeps its
        // index. Apps of every category are counted here.
        const auto [it, inserted] = appIndex.try_emplace(entry.sample->app, appCounts.size());
        if (inserted)
            appCounts.emplace_back(entry.sample->app, 0);
        ++appCounts[it->second].second;
        activeDays.insert(entry.local.day);
    }

    const int64_t days = std::max<int64_t>(1, static_cast<int64_t>(activeDays.size()));
    // The larger count, not the sum, since the same day can appear in both sets.
    rhythm.daysObserved = std::max(days, marked);

    // The threshold grows with the days observed: 5 samples for one day, 12 for four. If no hour
    // reaches it, the default list stays.
    auto focus = busiestHours(focusCounts, std::max<int64_t>(5, 3 * days), 3);
    if (!focus.empty()) {
        rhythm.focusHours = std::move(focus);
        rhythm.hoursMeasured = true;
    }
    // Messages need fewer samples per day than focus: four days ask for 8 here.
    auto messages = busiestHours(messageCounts, std::max<int64_t>(5, 2 * days), 2);
    if (!messages.empty()) {
        rhythm.communicationHours = std::move(messages);
        rhythm.hoursMeasured = true;
    }

    std::stable_sort(appCounts.begin(), appCounts.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (size_t i = 0; i < appCounts.size() && i < 5; ++i)
        rhythm.topApps.push_back(appCounts[i].first);
    return rhythm;
}

std::string Rhythm::summary() const
{
    if (daysObserved == 0)
        return "Still learning your rhythm (using defaults: up around " + clock(wake) + ").";
    std::string text = "Over " + std::to_string(daysObserved) + " day" +
                       (daysObserved == 1 ? "" : "s") + ": you usually start around " +
                       clock(wake) + " and wind down around " + clock(bedtime) + ".";
    // Returns before the hour lists, so that default hours are not presented as something learned.
    if (!hoursMeasured)
        return text + " Still learning your focus hours (a few days of Ondrix running).";
    // A list can be empty after decode() dropped its stored hours; its sentence is then left out.
    if (!focusHours.empty())
        text += " Your deepest focus is at " + hourList(focusHours) + ".";
    if (!communicationHours.empty())
        text += " You mostly do messages at " + hourList(communicationHours) + ".";
    return text;
}

// The key strings must match those in decode(), which requires each of them.
JSONValue JSONCoder<Rhythm>::encode(const Rhythm &rhythm, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "wake", rhythm.wake, dates);
    encodeMember(object, "bedtime", rhythm.bedtime, dates);
    encodeMember(object, "focusHours", rhythm.focusHours, dates);
    encodeMember(object, "communicationHours", rhythm.communicationHours, dates);
    encodeMember(object, "daysObserved", rhythm.daysObserved, dates);
    encodeMember(object, "topApps", rhythm.topApps, dates);
    encodeMember(object, "hoursMeasured", rhythm.hoursMeasured, dates);
    return object;
}

Rhythm JSONCoder<Rhythm>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    Rhythm rhythm;
    // wake and bedtime are taken as stored; clock() brings them into one day when they are shown.
    rhythm.wake = requireInt(object, "wake");
    rhythm.bedtime = requireInt(object, "bedtime");
    rhythm.focusHours =
        hoursOfTheDay(decodeMember<std::vector<int64_t>>(object, "focusHours", dates));
    rhythm.communicationHours =
        hoursOfTheDay(decodeMember<std::vector<int64_t>>(object, "communicationHours", dates));
    rhythm.daysObserved = requireInt(object, "daysObserved");
    rhythm.topApps = decodeMember<std::vector<std::string>>(object, "topApps", dates);
    rhythm.hoursMeasured = requireBool(object, "hoursMeasured");
    return rhythm;
}

} // namespace ondrix

// Covers the same seven fields that the defaulted equality compares. A new field belongs here and
// in both coder functions.
size_t std::hash<ondrix::Rhythm>::operator()(const ondrix::Rhythm &rhythm) const
{
    return ondrix::insights_detail::Hasher()
        .add(rhythm.wake)
        .add(rhythm.bedtime)
        .add(rhythm.focusHours)
        .add(rhythm.communicationHours)
        .add(rhythm.daysObserved)
        .add(rhythm.topApps)
        .add(rhythm.hoursMeasured)
        .value();
}
