/*
 * Turns play counts and activity samples into a ranked listening taste, and writes, reads and
 * hashes that taste. Learning tallies every sample with a playing track under the moments of its
 * hour and app and ranks each tally; it then merges the sample counts with the library's under a
 * case-insensitive name key to rank tracks and artists. Playlists and the summary read only the
 * stored lists, so they work alike on a taste that was learned, decoded or filled in by hand.
 * Ranking rests on one table that keeps first-met order, which makes the result repeatable for the
 * same input.
 */
#include "OndrixCore/Insights/MusicTaste.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Insights/AppCategory.h"
#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace ondrix {

namespace {

using Moment = MusicTaste::Moment;

// Caps the learned soundtracks and also a playlist after it was topped up.
constexpr size_t kSoundtrackLength = 15;
constexpr size_t kTopTracks = 20;
constexpr size_t kTopArtists = 8;

// A table of counts that remembers the order in which its keys first came, so that equal
// counts come out in a repeatable order.
class Tally
{
public:
    struct Entry
    {
        // The track as first met under its key. A later lookup leaves it alone, so spelling and
        // ref stay those of the first occurrence unless the caller assigns the whole entry.
        TrackItem track;
        int64_t count = 0;
    };

    // The entry under `key`, made with `track` and the count 0 when the key is new.
    Entry &entry(const std::string &key, const TrackItem &track)
    {
        // The index holds positions, not pointers, because m_entries moves its elements when it
        // grows. The size taken before the push is the new entry's position. For the same reason
        // the returned reference holds only until a call that adds another key.
        const auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
        if (inserted)
            m_entries.push_back(Entry{track, 0});
        return m_entries[it->second];
    }

    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry> &entries() const { return m_entries; }

    // The tracks, highest count first.
    std::vector<TrackItem> ranked(size_t limit) const
    {
        // Pointers are sorted so that only the tracks within the limit are copied.
        std::vector<const Entry *> order;
        order.reserve(m_entries.size());
        for (const Entry &entry : m_entries)
            order.push_back(&entry);
        // Stability is what keeps equal counts in first-met order; a plain sort could swap them.
        std::stable_sort(order.begin(), order.end(),
                         [](const Entry *a, const Entry *b) { return a->count > b->count; });
        std::vector<TrackItem> tracks;
        for (size_t i = 0; i < order.size() && i < limit; ++i)
            tracks.push_back(order[i]->track);
        return tracks;
    }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_index;
};

// Tells a track apart from others whatever the letter case its source wrote it in.
std::string nameKey(const TrackItem &track)
{
    // "Song" by "Band" and "SONG" by "band" both give "song|band".
    return lowercased(track.name + "|" + track.artist);
}

// Names at most the first three tracks, as in "F0 (Band), F1 (Band)".
std::string trackList(const std::vector<TrackItem> &tracks)
{
    std::string text;
    for (size_t i = 0; i < tracks.size() && i < 3; ++i) {
        if (i > 0)
            text += ", ";
        text += tracks[i].name + " (" + tracks[i].artist + ")";
    }
    return text;
}

} // namespace

std::string MusicTaste::toString(Moment moment)
{
    switch (moment) {
    case Moment::morning:
        return "morning";
    case Moment::focus:
        return "focus";
    case Moment::evening:
        return "evening";
    case Moment::anytime:
        return "anytime";
    }
    return {};
}

std::optional<MusicTaste::Moment> MusicTaste::momentFromString(std::string_view text)
{
    // Comparing with toString() keeps both directions in step, but a new moment can be read back
    // only once it is in allMoments.
    for (const Moment moment : allMoments) {
        if (toString(moment) == text)
            return moment;
    }
    return std::nullopt;
}

MusicTaste MusicTaste::learn(const std::vector<TrackItem> &library,
                             const std::vector<ActivitySample> &samples, const Calendar &calendar)
{
    // Moments, counted per sample under the identity the source gave the track.
    std::map<Moment, Tally> momentTallies;
    // Counts a track once per sample, however many moments the sample falls in; the overall
    // ranking below adds these counts to the library's.
    Tally sampleTally;
    for (const ActivitySample &sample : samples) {
        if (!sample.nowPlaying)
            continue;
        const TrackItem &track = *sample.nowPlaying;
        // The fallback key keeps the letter case, so "Song" and "SONG" without a ref are two
        // entries here, though the ranking below merges them.
        const std::string key = !track.ref.empty() ? track.ref : track.name + "|" + track.artist;
        const int32_t hour = calendar.hour(sample.date);

        // Three slots are enough: anytime, one of morning or evening, and focus.
        Moment moments[3];
        size_t count = 0;
        moments[count++] = Moment::anytime;
        // Whole hours decide, so 10:59 is still morning and 11:00 is not. Evening runs past
        // midnight, hence the "or": 23 passes the first test and 1 the second.
        if (hour >= 5 && hour <= 10)
            moments[count++] = Moment::morning;
        else if (hour >= 19 || hour <= 1)
            moments[count++] = Moment::evening;
        if (AppCategory::classify(sample.app, sample.bundleID) == AppCategory::Kind::deepWork)
            moments[count++] = Moment::focus;
        for (size_t i = 0; i < count; ++i)
            ++momentTallies[moments[i]].entry(key, track).count;
        ++sampleTally.entry(key, track).count;
    }

    MusicTaste taste;
    // A moment enters the map only when a sample is counted under it, so no empty list is stored.
    for (const auto &[moment, tally] : momentTallies)
        taste.soundtracks[moment] = tally.ranked(kSoundtrackLength);

    // The library's play counts plus the samples, merged by name whatever the letter case.
    Tally merged;
    for (const TrackItem &track : library) {
        // A replaced entry keeps its place in the table, so ties still fall by where the name was
        // first met.
        Tally::Entry &entry = merged.entry(nameKey(track), track);
        entry = Tally::Entry{track, track.playCount}; // a later duplicate replaces the earlier
    }
    // This has to follow the library loop, whose assignment would wipe counts already added. It
    // also lets the library's track represent the merged entry: 10 library plays and 4 samples
    // give 14 under the library's spelling.
    for (const Tally::Entry &heard : sampleTally.entries())
        merged.entry(nameKey(heard.track), heard.track).count += heard.count;
    // The limit is the full size, so nothing is cut yet; the two uses below shorten the list
    // differently.
    const std::vector<TrackItem> ranking = merged.ranked(merged.entries().size());

    std::vector<std::pair<std::string, int64_t>> artists;
    std::unordered_map<std::string, size_t> artistIndex;
    for (const Tally::Entry &entry : merged.entries()) {
        // Such a track still ranks among the tracks.
        if (entry.track.artist.empty())
            continue;
        const auto [it, inserted] = artistIndex.try_emplace(entry.track.artist, artists.size());
        if (inserted)
            artists.emplace_back(entry.track.artist, 0);
        artists[it->second].second += entry.count;
    }
    std::stable_sort(artists.begin(), artists.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    for (size_t i = 0; i < artists.size() && i < kTopArtists; ++i)
        taste.topArtists.push_back(artists[i].first);

    // Without a playing sample there is no anytime tally, so the library's ranking stands in and
    // playlist() has something to top up from.
    if (!taste.soundtracks.contains(Moment::anytime) && !ranking.empty()) {
        taste.soundtracks[Moment::anytime] = std::vector<TrackItem>(
            ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(ranking.size(), kSoundtrackLength)));
    }
    // The minimum keeps the end iterator inside a ranking shorter than the limit.
    taste.topTracks = std::vector<TrackItem>(
        ranking.begin(),
        ranking.begin() + static_cast<std::ptrdiff_t>(std::min(ranking.size(), kTopTracks)));
    return taste;
}

std::vector<TrackItem> MusicTaste::playlist(Moment moment) const
{
    std::vector<TrackItem> list;
    if (const auto it = soundtracks.find(moment); it != soundtracks.end())
        list = it->second;
    // Three tracks or more are returned as stored, without the length cap below.
    if (list.size() > 2)
        return list;
    // A taste learned here has an anytime soundtrack whenever it knows a track; topTracks only
    // serves tastes made otherwise. For anytime itself this repeats the list.
    const auto anytime = soundtracks.find(Moment::anytime);
    const std::vector<TrackItem> &more = anytime != soundtracks.end() ? anytime->second : topTracks;
    // The list is a copy, so this is sound even when both come from the anytime soundtrack. Two
    // focus tracks and fifteen anytime ones make 17, and the cut below drops the last two.
    list.insert(list.end(), more.begin(), more.end());
    if (list.size() > kSoundtrackLength)
        list.resize(kSoundtrackLength);
    return list;
}

std::string MusicTaste::summary() const
{
    // Tracks decide, not artists: a taste whose tracks all lack an artist still gets the sentences
    // below.
    if (topTracks.empty())
        return "No listening history yet. Play some music in Music or Spotify while Ondrix runs "
               "and it'll learn.";
    std::string text = "Your most-played artists: ";
    for (size_t i = 0; i < topArtists.size() && i < 5; ++i) {
        if (i > 0)
            text += ", ";
        text += topArtists[i];
    }
    text += ".";
    if (const auto focus = soundtracks.find(Moment::focus);
        focus != soundtracks.end() && !focus->second.empty())
        text += " While you focus you play " + trackList(focus->second) + ".";
    if (const auto morning = soundtracks.find(Moment::morning);
        morning != soundtracks.end() && !morning->second.empty())
        text += " Mornings: " + trackList(morning->second) + ".";
    return text;
}

JSONValue JSONCoder<MusicTaste::Moment>::encode(MusicTaste::Moment moment, DateCoding)
{
    return MusicTaste::toString(moment);
}

MusicTaste::Moment JSONCoder<MusicTaste::Moment>::decode(const JSONValue &json, DateCoding dates)
{
    const auto moment = MusicTaste::momentFromString(fromJSON<std::string>(json, dates));
    if (!moment)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Not a listening moment: " + json.jsonString());
    return *moment;
}

JSONValue JSONCoder<MusicTaste>::encode(const MusicTaste &taste, DateCoding dates)
{
    JSONValue::Array soundtracks;
    // The map iterates in the order of the enum, so equal tastes are written alike whatever order
    // they were filled in.
    for (const auto &[moment, tracks] : taste.soundtracks) {
        soundtracks.push_back(toJSON(moment, dates));
        soundtracks.push_back(toJSON(tracks, dates));
    }
    JSONValue::Object object;
    encodeMember(object, "topArtists", taste.topArtists, dates);
    encodeMember(object, "topTracks", taste.topTracks, dates);
    object.insert_or_assign("soundtracks", JSONValue(std::move(soundtracks)));
    return object;
}

MusicTaste JSONCoder<MusicTaste>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    MusicTaste taste;
    taste.topArtists = decodeMember<std::vector<std::string>>(object, "topArtists", dates);
    taste.topTracks = decodeMember<std::vector<TrackItem>>(object, "topTracks", dates);
    const auto *pairs = requireMember(object, "soundtracks").arrayPointer();
    if (!pairs)
        throw DecodingError("Wrong type for key 'soundtracks'.");
    // The loop below reads the element after each moment, so an odd length has to be refused
    // first.
    if (pairs->size() % 2 != 0)
        throw DecodingError("Invalid value for key 'soundtracks': a moment without its tracks.");
    try {
        // The right side of the assignment runs first, so a pair's tracks are decoded before its
        // moment. A moment listed twice keeps its last list.
        for (size_t i = 0; i < pairs->size(); i += 2) {
            taste.soundtracks[fromJSON<MusicTaste::Moment>((*pairs)[i], dates)] =
                fromJSON<std::vector<TrackItem>>((*pairs)[i + 1], dates);
        }
    } catch (const DecodingValueError &error) {
        detail::rethrowForKey(error, "soundtracks");
    }
    return taste;
}

} // namespace ondrix

size_t std::hash<ondrix::MusicTaste>::operator()(const ondrix::MusicTaste &taste) const
{
    ondrix::insights_detail::Hasher hasher;
    // The moments follow in map order, so equal tastes feed the hasher the same sequence.
    hasher.add(taste.topArtists).add(taste.topTracks).add(taste.soundtracks.size());
    for (const auto &[moment, tracks] : taste.soundtracks)
        hasher.add(ondrix::MusicTaste::toString(moment)).add(tracks);
    return hasher.value();
}
