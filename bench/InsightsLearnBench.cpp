// Learning speed of the insight analyses on four weeks of one-minute activity samples (40,320),
// the most the engine hands them, and reading those four weeks back from the activity log.
// Goals: Rhythm::learn and MusicTaste::learn at most 50 ms each; ActivityLog::samples(28) on 28
// full days at most 200 ms.

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Insights/ActivityLog.h"
#include "OndrixCore/Insights/MusicTaste.h"
#include "OndrixCore/Insights/Rhythm.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

constexpr int kDays = 28;
constexpr int kMinutesPerDay = 1440;

// Built on the first call and then shared, so the benchmarks don't pay for loading the time zone
// in each iteration.
const Calendar &berlin()
{
    static const Calendar calendar("Europe/Berlin", "en_US");
    return calendar;
}

// 2025-03-03 10:00 in Berlin, the moment the four weeks end.
Date now()
{
    // A fixed moment keeps the input the same whatever day the benchmark runs.
    return Date::fromISO8601("2025-03-03T09:00:00Z").value();
}

std::vector<TrackItem> library()
{
    std::vector<TrackItem> tracks;
    // 40 artists with five tracks each and 25 albums with eight each. The two cycles only meet
    // again after 200, so no two tracks share both artist and album.
    for (int i = 0; i < 200; ++i) {
        tracks.push_back(TrackItem{"Track " + std::to_string(i), "Artist " + std::to_string(i % 40),
                                   "Album " + std::to_string(i % 25), "Genre", 200 - i,
                                   std::nullopt, "music:" + std::to_string(i)});
    }
    return tracks;
}

// A working day: asleep at night, code in the morning, mail around noon, a browser in the
// afternoon, music for about half the waking time.
const std::vector<ActivitySample> &samples()
{
    static const std::vector<ActivitySample> all = [] {
        const std::vector<TrackItem> tracks = library();
        std::vector<ActivitySample> result;
        result.reserve(kDays * kMinutesPerDay);
        // Midnight 27 days before 3 March, which is 4 February. Subtracting days of 86,400 seconds
        // lands on local midnight because Berlin changes no clocks in between; with a now() soon
        // after a clock change, it would be an hour off.
        const Date start = berlin().startOfDay(now()) - (kDays - 1) * 86400.0;
        for (int minute = 0; minute < kDays * kMinutesPerDay; ++minute) {
            // Holds because sample 0 is at local midnight: minute 1,500 is hour 25, so 1 in the
            // morning of the second day.
            const int hourOfDay = (minute / 60) % 24;
            ActivitySample sample;
            sample.date = start + minute * 60.0;
            if (hourOfDay < 7 || hourOfDay == 23) {
                sample.idleSeconds = 3600;
            } else if (hourOfDay < 12) {
                sample.app = "Xcode";
                sample.bundleID = "com.apple.dt.Xcode";
            } else if (hourOfDay < 14) {
                sample.app = "Mail";
                sample.bundleID = "com.apple.mail";
            } else {
                sample.app = "Safari";
                sample.bundleID = "com.apple.Safari";
            }
            // Even minutes carry a track, and each track covers two such samples: minutes 0 and 2
            // have Track 0, 4 and 6 have Track 1. After 240 minutes the first 60 tracks start
            // over, so every day has the same schedule and the other 140 tracks are never played.
            if (minute % 2 == 0)
                sample.nowPlaying = tracks[static_cast<size_t>((minute / 4) % 60)];
            result.push_back(std::move(sample));
        }
        return result;
    }();
    return all;
}

void BM_RhythmLearn(benchmark::State &state)
{
    // Fetched before the loop, so that generating the samples is not timed.
    const auto &input = samples();
    for (auto _ : state)
        benchmark::DoNotOptimize(Rhythm::learn({}, input, berlin()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_RhythmLearn)->Unit(benchmark::kMillisecond);

void BM_MusicTasteLearn(benchmark::State &state)
{
    const auto &input = samples();
    const auto tracks = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicTaste::learn(tracks, input, berlin()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_MusicTasteLearn)->Unit(benchmark::kMillisecond);

void BM_ActivityLogSamples28Days(benchmark::State &state)
{
    // mkdtemp writes the name it chose over the six X characters, so it needs a writable buffer
    // rather than a constant.
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    {
        // The log gets the fixed now() as its clock, in keeping with the dates of the samples. The
        // inner scope destroys it before its folder is removed.
        ActivityLog log(folder / "activity", 60, berlin(), [] { return now(); });
        for (const auto &sample : samples())
            log.append(sample);
        size_t count = 0;
        for (auto _ : state) {
            const auto read = log.samples(kDays, now());
            count = read.size();
            benchmark::DoNotOptimize(read.data());
        }
        // A log that dropped samples would look faster than it is, so the last read must return
        // all 40,320 or the result is marked as an error.
        if (count != samples().size())
            state.SkipWithError("the log did not give back every sample");
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    }
    // With an error code, a folder that can't be removed doesn't throw out of the benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ActivityLogSamples28Days)->Unit(benchmark::kMillisecond);

} // namespace
