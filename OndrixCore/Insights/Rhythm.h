#pragma once
// The user's daily rhythm: when the day usually starts and ends, the hours of deep work and of
// messages, learned from the display's on and off history and the activity samples. A fixed
// default stands in for whatever the data cannot support yet. A plain value; learn() and the
// other functions are pure and may run on any thread.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixCore/Insights/ScreenEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ondrix {

struct Rhythm
{
    // Minutes after local midnight at which the day usually starts; a learned value lies in
    // 180...899, since only starts in the hours 3 to 14 count.
    int64_t wake = 450;
    // Minutes after local midnight at which the day usually ends, 0...1439 when learned (a
    // bedtime after midnight is small: 00:40 is 40).
    int64_t bedtime = 1410;
    std::vector<int64_t> focusHours = {10, 11, 15};    // ascending, at most 3
    std::vector<int64_t> communicationHours = {9, 14}; // ascending, at most 2
    int64_t daysObserved = 0;                          // days the learner had data for
    std::vector<std::string> topApps;                  // most used first, at most 5
    bool hoursMeasured = false;                        // at least one hour list came from data

    // The rhythm assumed before anything is known; equal to Rhythm{}.
    static Rhythm defaults() { return Rhythm{}; }

    // Learns from the screen events and activity samples, both in any order; local hours,
    // minutes and days are read in `calendar`. Never fails: what the data cannot support keeps
    // its default.
    static Rhythm learn(const std::vector<ScreenEvent> &screen,
                        const std::vector<ActivitySample> &samples, const Calendar &calendar);

    // One paragraph of English describing the rhythm.
    std::string summary() const;

    // Minutes after midnight as "HH:MM", taken modulo a day (1470 is "00:30", -30 "23:30").
    static std::string clock(int64_t minutes);

    // The local day of `date` as year-month-day without leading zeros ("2025-3-7"); it only
    // tells days apart.
    static std::string dayKey(Date date, const Calendar &calendar);

    friend bool operator==(const Rhythm &, const Rhythm &) = default;
};

// Keys are the field names, all seven required. Hours outside 0...23 in the hour lists are
// dropped when read.
template <> struct JSONCoder<Rhythm>
{
    static JSONValue encode(const Rhythm &rhythm, DateCoding dates);
    static Rhythm decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::Rhythm>
{
    size_t operator()(const ondrix::Rhythm &rhythm) const;
};
