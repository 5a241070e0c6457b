#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Insights/ActivityLog.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <latch>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unicode/locid.h>
#include <unistd.h>

namespace ondrix {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

const Calendar kBerlin{"Europe/Berlin", "en_US"};
const Calendar kNewYork{"America/New_York", "en_US"};

Date at(const char *iso)
{
    return Date::fromISO8601(iso).value();
}

// 10:00 in Berlin on 2025-03-03.
const Date kNow = at("2025-03-03T09:00:00Z");

ActivitySample sample(Date date, const std::string &app = "Xcode")
{
    return ActivitySample{date, app, "com.example." + app, 3, std::nullopt};
}

ActivityLog::Clock fixedClock(Date now = kNow)
{
    return [now] { return now; };
}

std::vector<std::string> apps(const std::vector<ActivitySample> &samples)
{
    std::vector<std::string> result;
    for (const auto &s : samples)
        result.push_back(s.app);
    return result;
}

TEST(ActivityLog, SamplesGoToTheFileOfTheirLocalDay)
{
    struct Case
    {
        const Calendar &calendar;
        const char *instant;
        const char *file;
    };
    const Case cases[] = {
        {kBerlin, "2025-03-03T22:59:59Z", "2025-03-03.jsonl"},
        {kBerlin, "2025-03-03T23:00:00Z", "2025-03-04.jsonl"},
        {kNewYork, "2025-03-03T22:59:59Z", "2025-03-03.jsonl"},
        {kNewYork, "2025-03-03T23:00:00Z", "2025-03-03.jsonl"},
        {kNewYork, "2025-03-04T05:00:00Z", "2025-03-04.jsonl"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        ActivityLog log(dir / "activity", 60, c.calendar, fixedClock());
        log.append(sample(at(c.instant)));
        EXPECT_EQ(test::entryNames(log.directory()), std::vector<std::string>{c.file})
            << c.calendar.timeZoneID() << " " << c.instant;
    }
}

TEST(ActivityLog, DayNamesKeepWesternDigitsInAnyLocale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("ar_EG"), status);
    const Calendar arabic("Europe/Berlin", "ar_EG");
    // The fixture bites: this locale writes the same day in Arabic-Indic digits.
    EXPECT_NE(arabic.format(kNow, "yyyy-MM-dd"), "2025-03-03");

    TempDir dir;
    ActivityLog log(dir / "activity", 60, arabic, fixedClock());
    log.append(sample(kNow));
    EXPECT_EQ(test::entryNames(log.directory()), std::vector<std::string>{"2025-03-03.jsonl"});
    EXPECT_EQ(log.samples(1, kNow).size(), 1u);
    icu::Locale::setDefault(previous, status);
}

TEST(ActivityLog, WritesOneCompactLinePerSample)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    log.append(ActivitySample{kNow + 0.75, "Xcode", "com.apple.dt.Xcode", 3, std::nullopt});
    const TrackItem track{"Thunderstruck", "AC/DC",   "The Razors Edge", "Rock", 7,
                          std::nullopt,    "music:42"};
    log.append(ActivitySample{kNow + 60, "Music", "com.apple.Music", 200.5, track});

    const std::string content = readFile(log.directory() / "2025-03-03.jsonl");
    const std::string firstLine = content.substr(0, content.find('\n') + 1);
    EXPECT_EQ(firstLine, "{\"app\":\"Xcode\",\"bundleID\":\"com.apple.dt.Xcode\","
                         "\"date\":\"2025-03-03T09:00:00Z\",\"idleSeconds\":3}\n");
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2);

    const auto samples = log.samples(1, kNow);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].date, kNow); // whole seconds
    EXPECT_EQ(samples[0].nowPlaying, std::nullopt);
    EXPECT_EQ(samples[1], (ActivitySample{kNow + 60, "Music", "com.apple.Music", 200.5, track}));
}

TEST(ActivityLog, TheFirstSampleOfADayMakesAPrivateFileAndPrunes)
{
    TempDir dir;
    const auto folder = dir / "activity";
    ActivityLog log(folder, 60, kBerlin, fixedClock());
    for (const char *name : {"2025-01-02.jsonl", "2025-01-03.jsonl", "2024-01-01.txt", "notes.txt",
                             ".hidden", "2025-3-1.jsonl", "2024-01-01/inside.jsonl"})
        writeFile(folder / name, "{}\n");

    log.append(sample(kNow));

    struct stat info;
    ASSERT_EQ(::stat((folder / "2025-03-03.jsonl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // 60 days back is gone, 59 days back stays; names that are no day stay.
    EXPECT_EQ(test::entryNames(folder),
              (std::vector<std::string>{".hidden", "2025-01-03.jsonl", "2025-03-03.jsonl",
                                        "2025-3-1.jsonl", "notes.txt"}));

    // Later samples of the day only append: nothing else is pruned then.
    writeFile(folder / "2024-06-01.jsonl", "{}\n");
    log.append(sample(kNow + 60));
    EXPECT_TRUE(std::filesystem::exists(folder / "2024-06-01.jsonl"));

    // A sample of yesterday goes to yesterday's file, though today's exists.
    log.append(sample(kNow - 86400, "Yesterday"));
    EXPECT_EQ(apps(log.samples(1, kNow - 86400)), std::vector<std::string>{"Yesterday"});
    EXPECT_EQ(apps(log.samples(1, kNow)), (std::vector<std::string>{"Xcode", "Xcode"}));
}

TEST(ActivityLog, ReadsWholeDayFilesOldestDayFirst)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    log.append(sample(kNow - 2 * 86400, "TwoDaysAgo"));
    log.append(sample(kNow - 86400, "Yesterday"));
    log.append(sample(kNow + 3600, "Today"));
    log.append(sample(kNow - 3 * 86400, "ThreeDaysAgo"));
    // A line is returned from the file it is in, whatever its own date says.
    std::ofstream(log.directory() / "2025-03-03.jsonl", std::ios::app)
        << "{\"app\":\"Stray\",\"bundleID\":\"\",\"date\":\"2020-01-01T00:00:00Z\","
           "\"idleSeconds\":0}\n";

    EXPECT_EQ(apps(log.samples(3, kNow)),
              (std::vector<std::string>{"TwoDaysAgo", "Yesterday", "Today", "Stray"}));
    EXPECT_EQ(apps(log.samples(1, kNow)), (std::vector<std::string>{"Today", "Stray"}));
    EXPECT_TRUE(log.samples(0, kNow).empty());
    EXPECT_TRUE(log.samples(-4, kNow).empty());
    EXPECT_TRUE(log.samples(1, kNow + 86400).empty());
}

TEST(ActivityLog, DamagedLinesCostOnlyThemselves)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    const std::string good =
        "{\"app\":\"Good\",\"bundleID\":\"\",\"date\":\"2025-03-03T08:00:00Z\",\"idleSeconds\":1}";
    writeFile(log.directory() / "2025-03-03.jsonl",
              good + "\n\n{\"foreign\":true}\nnot json\n" + good + "\n" + good.substr(0, 30));
    EXPECT_EQ(apps(log.samples(1, kNow)), (std::vector<std::string>{"Good", "Good"}));
}

TEST(ActivityLog, ASampleThatCannotBeWrittenTouchesNothing)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    ActivitySample broken = sample(kNow);
    broken.idleSeconds = std::nan("");
    EXPECT_THROW(log.append(broken), Error);
    EXPECT_TRUE(test::entryNames(log.directory()).empty());
}

TEST(ActivityLog, AnExistingDayFileItMayNotWriteIsNeverReplaced)
{
    // The folder is writable, the day file is not: an atomic write of a new file would succeed
    // and take that day's samples with it. Root passes every permission check, so the append
    // runs in a child that has become nobody.
    TempDir dir;
    const auto folder = dir / "activity";
    std::filesystem::create_directories(folder);
    const auto file = folder / "2025-03-03.jsonl";
    const std::string kept = "{\"app\":\"Kept\",\"bundleID\":\"\",\"date\":\"2025-03-03T08:00:"
                             "00Z\",\"idleSeconds\":1}\n";
    writeFile(file, kept);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }

    EXPECT_EXIT(
        {
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(3);
            ActivityLog log(folder, 60, kBerlin, fixedClock());
            try {
                log.append(sample(kNow));
                std::_Exit(1); // reported as stored
            } catch (const Error &) {
            }
            std::_Exit(readFile(file) == kept ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(file), kept);
}

TEST(ActivityLog, AnAppendCutOffPartWayLeavesTheFileAsItWas)
{
    // A full disk lets a write through part of the way. Left in the file, the fragment would
    // glue the next good sample onto itself and both would be lost on reading. A file-size limit
    // stands in for the full disk, set in a child so that the test keeps writing afterwards.
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    log.append(sample(kNow, "First"));
    const auto file = log.directory() / "2025-03-03.jsonl";
    const std::string before = readFile(file);

    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(before.size() + 10);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                std::_Exit(3);
            try {
                log.append(sample(kNow + 60, "Cut"));
                std::_Exit(1); // reported as stored
            } catch (const Error &) {
            }
            std::_Exit(readFile(file) == before ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");

    log.append(sample(kNow + 120, "Second"));
    EXPECT_EQ(apps(log.samples(1, kNow)), (std::vector<std::string>{"First", "Second"}));
}

TEST(ActivityLog, AnAppendAfterALineCutOffByACrashStartsOnALineOfItsOwn)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    const std::string good =
        "{\"app\":\"Good\",\"bundleID\":\"\",\"date\":\"2025-03-03T08:00:00Z\",\"idleSeconds\":1}";
    writeFile(log.directory() / "2025-03-03.jsonl", good + "\n" + good.substr(0, 30));
    log.append(sample(kNow, "Next"));
    EXPECT_EQ(apps(log.samples(1, kNow)), (std::vector<std::string>{"Good", "Next"}));
}

TEST(ActivityLog, RacingFirstSamplesOfADayAreAllKept)
{
    // Without one lock around the whole append, two threads both find no file and the second
    // new file replaces the first.
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    constexpr int kThreads = 6;
    constexpr int kDays = 20;
    for (int day = 0; day < kDays; ++day) {
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                log.append(sample(kNow - day * 86400.0 + t, "T" + std::to_string(t)));
            });
        }
    }
    for (int day = 0; day < kDays; ++day)
        EXPECT_EQ(log.samples(1, kNow - day * 86400.0).size(), size_t{kThreads}) << day;
}

TEST(ActivityLog, ClearRemovesEverythingButTheFolder)
{
    TempDir dir;
    ActivityLog log(dir / "activity", 60, kBerlin, fixedClock());
    log.append(sample(kNow));
    writeFile(log.directory() / "notes.txt", "mine");
    writeFile(log.directory() / "sub/deeper.jsonl", "{}");
    log.clear();
    EXPECT_TRUE(std::filesystem::is_directory(log.directory()));
    EXPECT_TRUE(test::entryNames(log.directory()).empty());
    EXPECT_TRUE(log.samples(60, kNow).empty());

    std::filesystem::remove(log.directory());
    EXPECT_NO_THROW(log.clear());
}

} // namespace
} // namespace ondrix
