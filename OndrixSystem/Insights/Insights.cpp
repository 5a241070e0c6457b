#include "OndrixSystem/Insights/Insights.h"

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixCore/Insights/InsightTools.h"
#include "OndrixSystem/Insights/MacSignals.h"

#include <utility>

namespace ondrix::Insights {

namespace {

constexpr double kSamplePeriod = 60;
constexpr double kFirstDawnCheck = 20;
constexpr double kDawnPeriod = 300;
// Past this many idle seconds nobody is listening: the players are not asked.
constexpr double kListeningIdleLimit = 600;

// A sleep that a stop cuts short; the loop finds out at its next check.
void nap(const SleepFunction &sleep, double seconds, std::stop_token stop)
{
    try {
        sleep(seconds, stop);
    } catch (const Cancelled &) {
    }
}

void sampleActivity(DesktopSignals &signals, InsightsEngine &engine, const SleepFunction &sleep,
                    const Clock &clock, std::stop_token stop)
{
    while (!stop.stop_requested()) {
        try {
            const double idle = signals.idleSeconds();
            auto [app, bundleID] = signals.frontmost();
            std::optional<TrackItem> playing;
            if (idle < kListeningIdleLimit) {
                try {
                    playing = signals.nowPlaying(stop);
                } catch (const Cancelled &) {
                    // Stopped while asking: the sample goes without a track.
                }
            }
            // Taken after the players answered, so the sample is dated when it was complete.
            engine.record(ActivitySample{clock(), std::move(app), std::move(bundleID), idle,
                                         std::move(playing)});
        } catch (...) {
            // A sample that could not be taken is simply missing.
        }
        nap(sleep, kSamplePeriod, stop);
    }
}

void checkDawn(InsightsEngine &engine, SettingsStore &settings,
               const BriefingReady &onBriefingReady, const SleepFunction &sleep, const Clock &clock,
               std::stop_token stop)
{
    nap(sleep, kFirstDawnCheck, stop);
    while (!stop.stop_requested()) {
        try {
            const std::string userName = settings.current().userName;
            if (const auto briefing = engine.dawnTick(clock(), userName, stop);
                briefing && onBriefingReady)
                onBriefingReady(*briefing);
        } catch (...) {
            // A failed check waits for the next one.
        }
        nap(sleep, kDawnPeriod, stop);
    }
}

// A loop's body for its thread: nothing may leave a thread, and each loop already turns its
// failures into a missing sample or a skipped check.
template <typename Loop> auto guarded(Loop loop)
{
    return [loop = std::move(loop)](std::stop_token stop) mutable {
        try {
            loop(stop);
        } catch (...) {
        }
    };
}

} // namespace

Handle::Handle(std::shared_ptr<InsightsEngine> engine, std::shared_ptr<DesktopSignals> signals)
    : m_engine(std::move(engine)), m_signals(std::move(signals))
{}

void Handle::stop()
{
    for (std::stop_source &task : m_tasks)
        task.request_stop();
}

std::shared_ptr<Handle> start(OndrixEngine &engine, bool background, BriefingReady onBriefingReady)
{
    return start(engine, background, std::move(onBriefingReady), MacSignals::forDesktop(),
                 realSleep(), &Date::now);
}

std::shared_ptr<Handle> start(OndrixEngine &engine, bool background, BriefingReady onBriefingReady,
                              std::shared_ptr<DesktopSignals> signals, SleepFunction sleep,
                              Clock clock)
{
    const std::shared_ptr<SettingsStore> settings = engine.settings();
    auto insights = std::make_shared<InsightsEngine>(
        engine.paths().root / "insights", signals, engine.client(),
        [settings] { return settings->current().model; }, &Calendar::current, clock);
    auto handle = std::make_shared<Handle>(insights, signals);

    engine.registry()->registerTools(InsightTools::make(
        insights, [settings] { return settings->current().userName; },
        [signals](const std::vector<TrackItem> &tracks, std::stop_token stop) {
            return signals->play(tracks, stop);
        }));

    if (background) {
        handle->m_tasks.push_back(handle->m_threads.start(
            guarded([signals, insights, sleep, clock](std::stop_token stop) {
                sampleActivity(*signals, *insights, sleep, clock, stop);
            })));
        handle->m_tasks.push_back(handle->m_threads.start(
            guarded([insights, settings, onBriefingReady = std::move(onBriefingReady),
                     sleep = std::move(sleep), clock = std::move(clock)](std::stop_token stop) {
                checkDawn(*insights, *settings, onBriefingReady, sleep, clock, stop);
            })));
    }
    return handle;
}

} // namespace ondrix::Insights
