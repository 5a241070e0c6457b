#pragma once
// What the user likes to hear and when: the most played artists and tracks, and a soundtrack
// for each listening moment of the day, learned from the music library's play counts and the
// tracks playing in the activity samples. A plain value; learn() and the other functions are
// pure and may run on any thread.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct MusicTaste
{
    enum class Moment {
        morning, // samples from 05:00 to 10:59 local time
        focus,   // samples taken while a deep-work app was in front
        evening, // samples from 19:00 to 01:59 local time
        anytime, // every sample with a playing track
    };

    // Every moment, in this order.
    static constexpr std::array<Moment, 4> allMoments = {Moment::morning, Moment::focus,
                                                         Moment::evening, Moment::anytime};
    // The raw value: the case name ("morning").
    static std::string toString(Moment moment);
    // The moment with exactly this raw value (case-sensitive); nullopt for any other text.
    static std::optional<Moment> momentFromString(std::string_view text);

    std::vector<std::string> topArtists; // most played first, at most 8
    std::vector<TrackItem> topTracks;    // most played first, at most 20
    // Most played first, at most 15 each; a learned taste has no empty list.
    std::map<Moment, std::vector<TrackItem>> soundtracks;

    // Learns from the library (play counts) and the samples' playing tracks, both in any order;
    // local hours are read in `calendar`. Equal counts fall in the order first met. Never fails.
    static MusicTaste learn(const std::vector<TrackItem> &library,
                            const std::vector<ActivitySample> &samples, const Calendar &calendar);

    // The moment's soundtrack; one of one or two tracks is topped up from the anytime
    // soundtrack (else topTracks) to at most 15 tracks. Empty when nothing is known.
    std::vector<TrackItem> playlist(Moment moment) const;

    // One paragraph of English.
    std::string summary() const;

    friend bool operator==(const MusicTaste &, const MusicTaste &) = default;
};

// The raw value as a JSON string; any other string does not decode.
template <> struct JSONCoder<MusicTaste::Moment>
{
    static JSONValue encode(MusicTaste::Moment moment, DateCoding);
    static MusicTaste::Moment decode(const JSONValue &json, DateCoding dates);
};

// {"topArtists", "topTracks", "soundtracks"}, all required. A map keyed by something other
// than strings is written as one array alternating key and value, so "soundtracks" is
// ["morning", [tracks...], "anytime", [tracks...], ...] in moment order.
template <> struct JSONCoder<MusicTaste>
{
    static JSONValue encode(const MusicTaste &taste, DateCoding dates);
    static MusicTaste decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::MusicTaste>
{
    size_t operator()(const ondrix::MusicTaste &taste) const;
};
