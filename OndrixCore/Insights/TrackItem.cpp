/*
 * Writes a music track as a JSON object, reads it back and hashes it. Encoding and decoding name
 * the same seven keys, so a renamed or added field has to change in both.
 */
#include "OndrixCore/Insights/TrackItem.h"

#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

JSONValue JSONCoder<TrackItem>::encode(const TrackItem &track, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "name", track.name, dates);
    encodeMember(object, "artist", track.artist, dates);
    encodeMember(object, "album", track.album, dates);
    encodeMember(object, "genre", track.genre, dates);
    encodeMember(object, "playCount", track.playCount, dates);
    encodeMember(object, "lastPlayed", track.lastPlayed, dates);
    encodeMember(object, "ref", track.ref, dates);
    return object;
}

TrackItem JSONCoder<TrackItem>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    // Values are matched to fields by position. Five of them are strings, so swapping two would
    // still compile and silently mix up the track.
    return TrackItem{requireString(object, "name"),   requireString(object, "artist"),
                     requireString(object, "album"),  requireString(object, "genre"),
                     requireInt(object, "playCount"), optionalDate(object, "lastPlayed", dates),
                     requireString(object, "ref")};
}

} // namespace ondrix

size_t std::hash<ondrix::TrackItem>::operator()(const ondrix::TrackItem &track) const
{
    // Covers the fields that equality compares, so equal tracks hash alike.
    return ondrix::insights_detail::Hasher()
        .add(track.name)
        .add(track.artist)
        .add(track.album)
        .add(track.genre)
        .add(track.playCount)
        .add(track.lastPlayed)
        .add(track.ref)
        .value();
}
