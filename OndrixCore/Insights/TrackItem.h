#pragma once
// One music track: from the music library, or the one playing now. A plain value: copy it
// freely between threads.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/JSONCoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ondrix {

struct TrackItem
{
    std::string name;               // "" when the source gives none
    std::string artist;             // "" when the source gives none
    std::string album;              // "" when the source gives none
    std::string genre;              // "" when the source gives none
    int64_t playCount = 0;          // 0 for a track seen only as the one now playing
    std::optional<Date> lastPlayed; // absent when the library has no date
    // "music:" + the library's persistent id, or Spotify's own "spotify:..." identifier; playing
    // dispatches on these prefixes. "" when the source gives none.
    std::string ref;

    friend bool operator==(const TrackItem &, const TrackItem &) = default;
};

// Keys are the field names. "lastPlayed" is left out when absent; a missing key or null reads
// as absent. Every other key is required.
template <> struct JSONCoder<TrackItem>
{
    static JSONValue encode(const TrackItem &track, DateCoding dates);
    static TrackItem decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::TrackItem>
{
    size_t operator()(const ondrix::TrackItem &track) const;
};
