// The insights bootstrap on a real engine, with desktop signals the test scripts and virtual
// time: the tools it registers, the sampler's first sample and its period, when the players are
// asked, learning switched off, stop() ending both loops inside their long sleeps, dropping the
// handle joining them, and a program that exits while they work.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "OndrixSystem/Insights/Insights.h"
#include "tests/support/FakePersonalSignals.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace ondrix {
namespace {

using namespace std::chrono_literals;

// Personal signals from FakePersonalSignals plus the three desktop readings, which the test sets
// and counts.
class FakeDesktopSignals final : public DesktopSignals
{
public:
    test::FakePersonalSignals source;
    std::atomic<double> idle{42};
    std::atomic<int> idleReads{0};
    std::atomic<int> nowPlayingReads{0};
    const TrackItem track{"Song", "Ana", "LP", "", 0, std::nullopt, "spotify:track:1"};

    std::optional<TrackItem> nowPlaying(std::stop_token) override
    {
        ++nowPlayingReads;
        return track;
    }
    std::pair<std::string, std::string> frontmost() override
    {
        return {"Text Editor", "org.example.Editor.desktop"};
    }
    double idleSeconds() override
    {
        ++idleReads;
        return idle.load();
    }

    std::vector<MailItem> inbox(int limit, int snippets, std::stop_token stop) override
    {
        return source.inbox(limit, snippets, stop);
    }
    std::vector<MailItem> sent(int limit, int bodies, std::stop_token stop) override
    {
        return source.sent(limit, bodies, stop);
    }
    std::vector<std::string> myAddresses(std::stop_token stop) override
    {
        return source.myAddresses(stop);
    }
    std::vector<CalendarItem> events(Date from, Date to, std::stop_token stop) override
    {
        return source.events(from, to, stop);
    }
    std::vector<TrackItem> topTracks(int limit, std::stop_token stop) override
    {
        return source.topTracks(limit, stop);
    }
    std::vector<ScreenEvent> screenHistory(std::stop_token stop) override
    {
        return source.screenHistory(stop);
    }
    void saveDraft(const MailItem &mail, const std::string &body, std::stop_token stop) override
    {
        source.saveDraft(mail, body, stop);
    }
    void addEvent(const CalendarItem &item, const std::optional<std::string> &calendar,
                  std::stop_token stop) override
    {
        source.addEvent(item, calendar, stop);
    }
    std::string play(const std::vector<TrackItem> &tracks, std::stop_token stop) override
    {
        return source.play(tracks, stop);
    }
};

// Virtual time for both loops: every sleep is recorded; the first `passes[seconds]` sleeps of a
// length return at once and move the clock on, every later one waits until its loop is stopped.
class VirtualTime final
{
public:
    VirtualTime(std::map<double, int> passes, Date start)
        : m_passes(std::move(passes)), m_seconds(start.secondsSince1970)
    {}

    void sleep(double seconds, std::stop_token stop)
    {
        MutexLock lock(m_mutex);
        m_sleeps.push_back(seconds);
        m_changed.notify_all();
        if (m_passes[seconds]-- > 0) {
            m_seconds += seconds;
            return;
        }
        m_changed.wait(lock, stop, [] { return false; });
        throw Cancelled();
    }

    Date now() const
    {
        MutexLock lock(m_mutex);
        return Date{m_seconds};
    }

    // Waits until `seconds` has been asked for `count` times; false after 20 s.
    bool waitForSleeps(double seconds, int count)
    {
        MutexLock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&]() ONDRIX_REQUIRES(m_mutex) {
            return std::count(m_sleeps.begin(), m_sleeps.end(), seconds) >= count;
        });
    }

    std::vector<double> sleeps() const
    {
        MutexLock lock(m_mutex);
        return m_sleeps;
    }

private:
    mutable Mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<double, int> m_passes ONDRIX_GUARDED_BY(m_mutex);
    std::vector<double> m_sleeps ONDRIX_GUARDED_BY(m_mutex);
    double m_seconds ONDRIX_GUARDED_BY(m_mutex);
};

// Fulfils its promise when the last copy of what holds it is gone: held only by the loops'
// sleep function, it tells the test that both loops have ended.
struct EndSignal
{
    std::promise<void> ended;
    ~EndSignal() { ended.set_value(); }
};

class InsightsBootstrapTest : public ::testing::Test
{
protected:
    // An afternoon, when no briefing is due.
    static constexpr const char *kAfternoon = "2025-03-14T15:00:00Z";

    std::shared_ptr<Insights::Handle> start(bool background, std::map<double, int> passes = {},
                                            const char *startTime = kAfternoon)
    {
        time = std::make_shared<VirtualTime>(std::move(passes), *Date::fromISO8601(startTime));
        auto end = std::make_shared<EndSignal>();
        loopsEnded = end->ended.get_future();
        return Insights::start(
            *engine, background, [this](const Briefing &) { ++briefings; }, signals,
            [time = time, end](double seconds, std::stop_token stop) {
                time->sleep(seconds, stop);
            },
            [time = time] { return time->now(); });
    }

    // The samples of the virtual day.
    std::vector<ActivitySample> samples(const Insights::Handle &handle) const
    {
        return handle.engine()->log().samples(1, time->now());
    }

    void stopAndWait(Insights::Handle &handle)
    {
        handle.stop();
        EXPECT_EQ(loopsEnded.wait_for(20s), std::future_status::ready) << "a loop still runs";
    }

    test::TempDir dir;
    test::ScopedEnv zone{"TZ", "UTC"};
    std::unique_ptr<OndrixEngine> engine = std::make_unique<OndrixEngine>(
        AppPaths(dir / "data"), std::make_shared<InMemorySecretStore>(), std::nullopt,
        std::make_shared<URLSessionTransport>(), std::make_shared<test::RecordingApprover>(true));
    std::shared_ptr<FakeDesktopSignals> signals = std::make_shared<FakeDesktopSignals>();
    std::shared_ptr<VirtualTime> time;
    std::future<void> loopsEnded;
    std::atomic<int> briefings{0};
};

TEST_F(InsightsBootstrapTest, WithoutTheBackgroundItRegistersTheTenToolsAndStartsNothing)
{
    const auto handle = start(false);

    for (const char *name :
         {"inbox_priorities", "morning_briefing", "save_reply_draft", "plan_my_day", "open_loops",
          "my_rhythm", "my_music", "play_my_music", "what_ondrix_knows", "tune_insights"})
        EXPECT_NE(engine->registry()->tool(name), nullptr) << name;
    EXPECT_EQ(handle->taskCount(), 0u);
    EXPECT_EQ(handle->signals(), signals);
    EXPECT_EQ(handle->engine()->root(), dir / "data" / "insights");
    EXPECT_EQ(loopsEnded.wait_for(0s), std::future_status::ready)
        << "nothing kept the sleep function";
    EXPECT_TRUE(time->sleeps().empty());
    EXPECT_EQ(signals->idleReads.load(), 0);
}

TEST_F(InsightsBootstrapTest, TheSamplerRecordsAtOnceAndThenAMinuteAfterEachPass)
{
    const auto handle = start(true, {{60, 1}});
    ASSERT_EQ(handle->taskCount(), 2u);
    ASSERT_TRUE(time->waitForSleeps(60, 2)); // the second minute's sleep holds

    const Date first = *Date::fromISO8601("2025-03-14T15:00:00Z");
    const ActivitySample expected{first, "Text Editor", "org.example.Editor.desktop", 42,
                                  signals->track};
    ActivitySample later = expected;
    later.date = first + 60;
    EXPECT_EQ(samples(*handle), (std::vector<ActivitySample>{expected, later}));
    // The dawn loop runs on its own thread: it waits its first 20 s before any check, so it
    // never reaches its five-minute sleep while that first wait holds.
    ASSERT_TRUE(time->waitForSleeps(20, 1)) << "the dawn loop waits first";
    const auto sleeps = time->sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 300), 0) << "no dawn check ran yet";
    stopAndWait(*handle);
}

TEST_F(InsightsBootstrapTest, ThePlayersAreAskedOnlyBelowTenIdleMinutes)
{
    struct Case
    {
        double idle;
        bool asked;
        bool stored;
        const char *day; // each case samples on a day of its own
    };
    const std::vector<Case> cases = {
        {599, true, true, "2025-03-14T15:00:00Z"},
        {600, false, true, "2025-03-15T15:00:00Z"},
        // No desktop to tell: the log refuses a sample that would read as activity or absence.
        {std::numeric_limits<double>::infinity(), false, false, "2025-03-16T15:00:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idle);
        signals->idle = c.idle;
        signals->nowPlayingReads = 0;
        const auto handle = start(true, {}, c.day);
        ASSERT_TRUE(time->waitForSleeps(60, 1));

        EXPECT_EQ(signals->nowPlayingReads.load(), c.asked ? 1 : 0);
        const auto stored = samples(*handle);
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(stored[0].nowPlaying.has_value(), c.asked);
            EXPECT_EQ(stored[0].idleSeconds, c.idle);
        }
        stopAndWait(*handle);
    }
}

TEST_F(InsightsBootstrapTest, WithLearningOffNothingIsStoredYetThePlayersAreStillAsked)
{
    start(false)->engine()->updateSettings(
        [](InsightSettings &settings) { settings.learnActivity = false; });

    const auto handle = start(true);
    ASSERT_TRUE(time->waitForSleeps(60, 1));
    EXPECT_EQ(signals->nowPlayingReads.load(), 1);
    EXPECT_TRUE(samples(*handle).empty());
    stopAndWait(*handle);
}

TEST_F(InsightsBootstrapTest, StopEndsBothLoopsInsideTheirLongSleeps)
{
    const auto handle = start(true, {{20, 1}});
    ASSERT_TRUE(time->waitForSleeps(300, 1)); // one dawn check done, the next one far off
    ASSERT_TRUE(time->waitForSleeps(60, 1));

    stopAndWait(*handle);
    handle->stop();
    EXPECT_EQ(briefings.load(), 0) << "an afternoon check prepares nothing";
    EXPECT_EQ(time->sleeps().size(), 3u) << "no loop went round again";
}

TEST_F(InsightsBootstrapTest, DroppingTheHandleStopsTheLoopsAndWaitsForThem)
{
    auto handle = start(true);
    ASSERT_TRUE(time->waitForSleeps(60, 1));
    ASSERT_TRUE(time->waitForSleeps(20, 1));

    handle.reset();
    EXPECT_EQ(loopsEnded.wait_for(0s), std::future_status::ready)
        << "both loops had ended when the handle was gone";
}

// The program of the exit test: it starts the insights, lets the dawn loop check again and
// again, lets the handle and the engine go and exits as a return from main does.
[[noreturn]] void startLetTheLoopsWorkAndExit()
{
    test::TempDir dir;
    test::ScopedEnv zone("TZ", "UTC");
    auto engine = std::make_unique<OndrixEngine>(
        AppPaths(dir / "data"), std::make_shared<InMemorySecretStore>(), std::nullopt,
        std::make_shared<URLSessionTransport>(), std::make_shared<test::RecordingApprover>(true));
    std::atomic<int> checks{0};
    std::atomic<bool> sampled{false};
    // The sampler records once and then sleeps until it is stopped; the dawn loop checks again
    // at once, over and over.
    auto handle = Insights::start(
        *engine, true, {}, std::make_shared<FakeDesktopSignals>(),
        [&checks, &sampled](double seconds, std::stop_token stop) {
            if (seconds != 60) {
                ++checks;
                return;
            }
            sampled = true;
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
        },
        [] { return *Date::fromISO8601("2025-03-14T15:00:00Z"); });
    while (!sampled.load())
        std::this_thread::yield();
    // From now on each check classifies the stored sample's app.
    for (const int from = checks.load(); checks.load() < from + 100;)
        std::this_thread::yield();
    handle.reset();
    engine.reset();
    std::exit(0);
}

TEST(InsightsBootstrapExitTest, AProgramThatExitsWhileTheLoopsWorkEndsCleanly)
{
    // The loops read tables that live until the program's static objects go (the app
    // categories of the rhythm above all). A program that lets the handle go and then leaves
    // main while a dawn check is learning the rhythm must end with its status, not crash.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startLetTheLoopsWorkAndExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ondrix
