/*
 * Checks learning, playlists, the summary and the JSON form of a music taste with GoogleTest.
 * Small builders make tracks and samples at Berlin wall times on a single day, and two reducers
 * turn results into track names or sets of moments, so that an expectation compares only what its
 * case is about. The learning tests go through learn(); the playlist, summary and JSON tests fill
 * the fields directly, which also reaches states that learning does not produce, such as an empty
 * focus list. The tests share only constant data and can run in any order.
 */
#include "OndrixCore/Insights/MusicTaste.h"

#include <gtest/gtest.h>
#include <set>

namespace ondrix {
namespace {

using Moment = MusicTaste::Moment;

// A fixed zone keeps the hour borders independent of the machine's own time zone.
const Calendar kBerlin{"Europe/Berlin", "en_US"};

// With the default empty ref, a sampled track is keyed by name and artist in the moment tallies.
TrackItem track(const std::string &name, const std::string &artist = "Band", int64_t plays = 0,
                const std::string &ref = "")
{
    return TrackItem{name, artist, "Album", "Genre", plays, std::nullopt, ref};
}

// A sample at a wall time of 2025-03-03 in Berlin, playing `playing`.
ActivitySample playing(int hour, int minute, const TrackItem &playing,
                       const std::string &app = "Finder", double idle = 0)
{
    // The bundle ID stays empty, so only the app name can make a sample count as deep work. Berlin
    // changes no clocks on this day, so each wall time names exactly one instant.
    return ActivitySample{kBerlin.date(2025, 3, 3, hour, minute).value(), app, "", idle, playing};
}

// Play counts fall by one per track, so the order of the list is also its expected ranking: 25
// tracks run from 100 plays down to 76.
std::vector<TrackItem> tracks(const std::string &prefix, int count, int64_t firstPlays = 100)
{
    std::vector<TrackItem> result;
    for (int i = 0; i < count; ++i)
        result.push_back(track(prefix + std::to_string(i), "Band", firstPlays - i));
    return result;
}

std::vector<std::string> names(const std::vector<TrackItem> &list)
{
    std::vector<std::string> result;
    for (const auto &item : list)
        result.push_back(item.name);
    return result;
}

// A moment stored with an empty list would show up here too, so comparing these sets also proves
// that learning adds no unplayed moment.
std::set<Moment> momentsOf(const MusicTaste &taste)
{
    std::set<Moment> moments;
    for (const auto &[moment, list] : taste.soundtracks)
        moments.insert(moment);
    return moments;
}

TEST(MusicTaste, NothingHeardGivesAnEmptyTaste)
{
    // The one sample has no playing track and must be skipped without leaving an empty soundtrack
    // behind.
    const MusicTaste taste = MusicTaste::learn({}, {ActivitySample{}}, kBerlin);
    EXPECT_EQ(taste, MusicTaste{});
    EXPECT_EQ(taste.summary(), "No listening history yet. Play some music in Music or Spotify "
                               "while Ondrix runs and it'll learn.");
    EXPECT_TRUE(taste.playlist(Moment::morning).empty());
}

TEST(MusicTaste, ALibraryAloneGivesTopTracksAndAnAnytimeSoundtrack)
{
    // 25 tracks exceed both limits, so the same ranking is seen cut at 20 and at 15. With no
    // samples, the anytime list can only come from the library.
    const MusicTaste taste = MusicTaste::learn(tracks("L", 25), {}, kBerlin);
    EXPECT_EQ(names(taste.topTracks), names(tracks("L", 20)));
    EXPECT_EQ(momentsOf(taste), std::set<Moment>{Moment::anytime});
    EXPECT_EQ(names(taste.soundtracks.at(Moment::anytime)), names(tracks("L", 15)));
    EXPECT_EQ(taste.topArtists, std::vector<std::string>{"Band"});
}

TEST(MusicTaste, SamplesCountUnderTheMomentsOfTheirHourAndApp)
{
    struct Case
    {
        int hour;
        int minute;
        const char *app;
        double idle;
        std::set<Moment> moments;
    };
    // The Finder rows take the minute on each side of every border: 4:59 and 5:00, 10:59 and
    // 11:00, 18:59 and 19:00, 1:59 and 2:00. The 0:30 row covers the stretch after midnight. Xcode
    // and Terminal show that focus is added beside the moment of the hour, not in place of it.
    const Case cases[] = {
        {7, 45, "Xcode", 0, {Moment::anytime, Moment::morning, Moment::focus}},
        {0, 30, "Safari", 0, {Moment::anytime, Moment::evening}},
        {14, 0, "Safari", 0, {Moment::anytime}},
        {5, 0, "Finder", 0, {Moment::anytime, Moment::morning}},
        {4, 59, "Finder", 0, {Moment::anytime}},
        {10, 59, "Finder", 0, {Moment::anytime, Moment::morning}},
        {11, 0, "Finder", 0, {Moment::anytime}},
        {19, 0, "Finder", 0, {Moment::anytime, Moment::evening}},
        {18, 59, "Finder", 0, {Moment::anytime}},
        {1, 59, "Finder", 0, {Moment::anytime, Moment::evening}},
        {2, 0, "Finder", 0, {Moment::anytime}},
        {22, 0, "Terminal", 0, {Moment::anytime, Moment::evening, Moment::focus}},
        // Idle or not, a playing track counts.
        {8, 0, "Finder", 600, {Moment::anytime, Moment::morning}},
    };
    // Each sample is learned alone, so the moments found can only be its own.
    for (const auto &c : cases) {
        const MusicTaste taste = MusicTaste::learn(
            {}, {playing(c.hour, c.minute, track("Song"), c.app, c.idle)}, kBerlin);
        EXPECT_EQ(momentsOf(taste), c.moments) << c.hour << ":" << c.minute << " " << c.app;
        for (const auto &[moment, list] : taste.soundtracks)
            EXPECT_EQ(names(list), std::vector<std::string>{"Song"});
    }
}

TEST(MusicTaste, SoundtracksRankByPlaysAndKeepFifteen)
{
    // Makes 210 samples in all, with the least played track first, so first-met order alone could
    // not give the expected result.
    std::vector<ActivitySample> samples;
    for (int i = 0; i < 20; ++i) {
        // Track i plays i + 1 times in the morning.
        for (int n = 0; n <= i; ++n)
            samples.push_back(playing(8, n % 60, track("M" + std::to_string(i))));
    }
    const MusicTaste taste = MusicTaste::learn({}, samples, kBerlin);
    std::vector<std::string> expected;
    // M19 with 20 plays down to M5 with 6 makes fifteen names; M0 to M4 fall off. Every sample
    // lies in the morning, so the anytime list must be the same.
    for (int i = 19; i >= 5; --i)
        expected.push_back("M" + std::to_string(i));
    EXPECT_EQ(names(taste.soundtracks.at(Moment::morning)), expected);
    EXPECT_EQ(names(taste.soundtracks.at(Moment::anytime)), expected);
    EXPECT_EQ(taste.topTracks.size(), 20u);
    EXPECT_EQ(taste.topTracks.front().name, "M19");
}

TEST(MusicTaste, TheRankingMergesTracksByNameWhateverTheirCaseOrReference)
{
    // The library knows "Song" by "Band" with 10 plays; the samples heard "SONG" by "band" four
    // times: one entry of 14, holding the library's track.
    std::vector<ActivitySample> heard;
    // 14:00 is neither morning nor evening, so these samples count under anytime alone.
    for (int i = 0; i < 4; ++i)
        heard.push_back(playing(14, i, track("SONG", "band")));
    // The rivals sit on both sides of 14. Beating 13 shows that the samples were added to the
    // library's 10, and losing to 15 shows that nothing was counted twice.
    for (const auto &[rival, mergedFirst] : {std::pair{13, true}, std::pair{15, false}}) {
        const MusicTaste taste = MusicTaste::learn(
            {track("Song", "Band", 10), track("Rival", "Other", rival)}, heard, kBerlin);
        ASSERT_EQ(taste.topTracks.size(), 2u) << rival;
        const TrackItem &merged = taste.topTracks[mergedFirst ? 0 : 1];
        // The whole track is compared: its own play count stays 10, since the merged 14 lives only
        // in the tally.
        EXPECT_EQ(merged, track("Song", "Band", 10)) << rival;
        EXPECT_EQ(taste.topArtists, (mergedFirst ? std::vector<std::string>{"Band", "Other"}
                                                 : std::vector<std::string>{"Other", "Band"}))
            << rival;
    }

    // With and without a reference: two entries in the moment tables, one in the ranking.
    const MusicTaste twice = MusicTaste::learn(
        {}, {playing(8, 0, track("Tune", "Band", 0, "music:1")), playing(8, 1, track("Tune"))},
        kBerlin);
    // The keys are "music:1" and "Tune|Band", so each entry counts one play. The name key then
    // joins them, and the track met first, the one with the reference, stands for both.
    EXPECT_EQ(names(twice.soundtracks.at(Moment::morning)),
              (std::vector<std::string>{"Tune", "Tune"}));
    EXPECT_EQ(names(twice.topTracks), std::vector<std::string>{"Tune"});
    EXPECT_EQ(twice.topTracks[0].ref, "music:1");
}

TEST(MusicTaste, ALaterLibraryDuplicateReplacesTheEarlierCount)
{
    // The third track has the key of the first and overwrites its 5 with 3, spelling included.
    // Adding would give 8, and keeping the first would leave 5; either would put the song ahead of
    // "Middle" with 4.
    const MusicTaste taste = MusicTaste::learn(
        {track("Song", "Band", 5), track("Middle", "Band", 4), track("song", "BAND", 3)}, {},
        kBerlin);
    // Replaced, not added: 3 < 4.
    EXPECT_EQ(names(taste.topTracks), (std::vector<std::string>{"Middle", "song"}));
}

TEST(MusicTaste, TracksWithoutAnArtistRankButNameNoArtist)
{
    const MusicTaste taste =
        MusicTaste::learn({track("Loop", "", 50), track("Song", "Band", 1)}, {}, kBerlin);
    EXPECT_EQ(names(taste.topTracks), (std::vector<std::string>{"Loop", "Song"}));
    EXPECT_EQ(taste.topArtists, std::vector<std::string>{"Band"});

    // The only track has no artist, so topTracks is filled while topArtists stays empty, and the
    // summary does not fall back to the no-history text.
    const MusicTaste anonymous = MusicTaste::learn({track("Loop", "", 50)}, {}, kBerlin);
    EXPECT_EQ(anonymous.summary(), "Your most-played artists: .");
}

TEST(MusicTaste, PlaylistsTopUpShortSoundtracks)
{
    // Fills the fields directly, so a case can choose list lengths freely and leave out the
    // anytime soundtrack, which learning always adds once it knows a track.
    auto taste = [](std::vector<std::pair<Moment, std::vector<TrackItem>>> soundtracks,
                    std::vector<TrackItem> top = {}) {
        MusicTaste t;
        t.topTracks = std::move(top);
        for (auto &[moment, list] : soundtracks)
            t.soundtracks[moment] = std::move(list);
        return t;
    };
    struct Case
    {
        const char *name;
        MusicTaste taste;
        Moment moment;
        std::vector<std::string> expected;
    };
    auto concat = [](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Three is the shortest list that stands alone. Two and ten make 12 and fit; two and fifteen
    // make 17, so only A0 to A12 follow the focus tracks. With no soundtracks at all, the 30 top
    // tracks are cut to 15.
    const Case cases[] = {
        {"three focus tracks stand alone",
         taste({{Moment::focus, tracks("F", 3)}, {Moment::anytime, tracks("A", 10)}}),
         Moment::focus, names(tracks("F", 3))},
        {"two focus tracks and ten anytime",
         taste({{Moment::focus, tracks("F", 2)}, {Moment::anytime, tracks("A", 10)}}),
         Moment::focus, concat(names(tracks("F", 2)), names(tracks("A", 10)))},
        {"two focus tracks and fifteen anytime",
         taste({{Moment::focus, tracks("F", 2)}, {Moment::anytime, tracks("A", 15)}}),
         Moment::focus, concat(names(tracks("F", 2)), names(tracks("A", 13)))},
        {"no focus soundtrack", taste({{Moment::anytime, tracks("A", 15)}}), Moment::focus,
         names(tracks("A", 15))},
        {"no soundtracks at all", taste({}, tracks("T", 30)), Moment::evening,
         names(tracks("T", 15))},
        {"a short anytime list repeats itself",
         taste({{Moment::anytime, {track("a"), track("b")}}}),
         Moment::anytime,
         {"a", "b", "a", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(c.taste.playlist(c.moment)), c.expected) << c.name;
}

TEST(MusicTaste, SummaryNamesArtistsThenFocusThenMornings)
{
    MusicTaste taste;
    // One artist more than the summary names, so A6 must be missing from the text.
    taste.topArtists = {"A1", "A2", "A3", "A4", "A5", "A6"};
    taste.topTracks = {track("T")};
    EXPECT_EQ(taste.summary(), "Your most-played artists: A1, A2, A3, A4, A5.");

    taste.soundtracks[Moment::morning] = {track("Sunrise", "Sol")};
    taste.soundtracks[Moment::focus] = tracks("F", 5);
    // An evening soundtrack is present but must leave no trace in the summary.
    taste.soundtracks[Moment::evening] = {track("Dusk")};
    EXPECT_EQ(taste.summary(), "Your most-played artists: A1, A2, A3, A4, A5. While you focus you "
                               "play F0 (Band), F1 (Band), F2 (Band). Mornings: Sunrise (Sol).");

    // A moment that is in the map with an empty list must read like one that is absent.
    taste.soundtracks[Moment::focus] = {};
    EXPECT_EQ(taste.summary(), "Your most-played artists: A1, A2, A3, A4, A5. Mornings: Sunrise "
                               "(Sol).");
}

TEST(MusicTaste, SoundtracksAreWrittenAsAnAlternatingArray)
{
    MusicTaste taste;
    taste.topArtists = {"Band"};
    taste.topTracks = {track("T", "Band", 3)};
    // Anytime is filled before morning, yet the expected array starts with morning: the order
    // comes from the enum, not from insertion.
    taste.soundtracks[Moment::anytime] = {track("T", "Band", 3)};
    taste.soundtracks[Moment::morning] = {track("M")};
    const JSONValue json = toJSON(taste);
    const JSONValue expected = JSONValue::array({
        "morning",
        JSONValue::array({toJSON(track("M"))}),
        "anytime",
        JSONValue::array({toJSON(track("T", "Band", 3))}),
    });
    EXPECT_EQ(*json.find("soundtracks"), expected);
    EXPECT_EQ(fromJSON<MusicTaste>(json), taste);
    // Equal values must hash alike, or hashed containers would not find a taste that was read
    // back.
    EXPECT_EQ(std::hash<MusicTaste>{}(fromJSON<MusicTaste>(json)), std::hash<MusicTaste>{}(taste));

    // In turn: a moment without tracks, a moment in the wrong letter case, a pair the wrong way
    // round, and an object in place of the array.
    for (const char *bad :
         {R"(["morning"])", R"(["Morning", []])", R"([[], "morning"])", R"({"morning": []})"}) {
        // Each case breaks a fresh copy, so the soundtracks are the only possible cause of the
        // error.
        JSONValue broken = json;
        broken.set("soundtracks", JSONValue::parse(bad));
        EXPECT_THROW(fromJSON<MusicTaste>(broken), DecodingError) << bad;
    }
    for (const char *key : {"topArtists", "topTracks", "soundtracks"}) {
        JSONValue missing = json;
        missing.objectPointer()->erase(key);
        EXPECT_THROW(fromJSON<MusicTaste>(missing), DecodingError) << key;
    }
    for (const Moment moment : MusicTaste::allMoments)
        EXPECT_EQ(MusicTaste::momentFromString(MusicTaste::toString(moment)), moment);
    EXPECT_FALSE(MusicTaste::momentFromString("Anytime"));
}

} // namespace
} // namespace ondrix
