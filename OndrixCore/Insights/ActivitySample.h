#pragma once
// What the user was doing at one moment: the frontmost app, the idle time and the track
// playing. Taken once a minute by the activity sampler. A plain value: copy it freely between
// threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct ActivitySample
{
    Date date;                           // also decides the day file the sample is kept in
    std::string app;                     // localized name of the frontmost app, "" when none
    std::string bundleID;                // its bundle identifier, "" when none
    double idleSeconds = 0;              // since the last keyboard, mouse or other input
    std::optional<TrackItem> nowPlaying; // absent when nothing played or nobody looked

    // Present at the machine: idle for less than two minutes (120 s itself is away).
    bool isActive() const { return idleSeconds < 120; }

    friend bool operator==(const ActivitySample &, const ActivitySample &) = default;
};

// Keys are the field names. "nowPlaying" is left out when absent; a missing key or null reads
// as absent. Every other key is required.
template <> struct JSONCoder<ActivitySample>
{
    static JSONValue encode(const ActivitySample &sample, DateCoding dates);
    static ActivitySample decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::ActivitySample>
{
    size_t operator()(const ondrix::ActivitySample &sample) const;
};
