#include "OndrixCore/Automations/AutomationScheduler.h"

#include "OndrixCore/Foundation/Error.h"

#include <map>

namespace ondrix {

AutomationScheduler::AutomationScheduler(std::shared_ptr<AutomationStore> store, double tickSeconds,
                                         Clock clock, FireFunction fire, SleepFunction sleep,
                                         CalendarFunction calendar)
    : m_store(std::move(store)), m_tickSeconds(tickSeconds),
      m_clock(clock ? std::move(clock) : Clock(&Date::now)), m_fire(std::move(fire)),
      m_sleep(std::move(sleep)), m_calendar(std::move(calendar))
{}

AutomationScheduler::AutomationScheduler(std::shared_ptr<AutomationStore> store, double tickSeconds,
                                         FireFunction fire)
    : AutomationScheduler(std::move(store), tickSeconds, nullptr, std::move(fire))
{}

// m_threads, the last member, stops the loop and joins its thread.
AutomationScheduler::~AutomationScheduler() = default;

void AutomationScheduler::start()
{
    MutexLock lock(m_mutex);
    if (m_looping)
        return;
    m_looping = true;
    m_threads.start([this](std::stop_token stop) { loop(stop); });
}

void AutomationScheduler::stop()
{
    {
        MutexLock lock(m_mutex);
        if (!m_looping)
            return;
        m_looping = false;
    }
    // From inside a check the loop's own thread is parked: the loop ends after the check.
    m_threads.stopAll();
}

std::vector<UUID> AutomationScheduler::tick()
{
    // Checks never overlap: two checks that read the list before either marked a run would both
    // find the same slot due and fire it twice. A second check waits for the first, then finds
    // the slot marked. The lock itself is not held while the check writes or fires.
    {
        MutexLock lock(m_mutex);
        m_checkEnded.wait(lock, [this]() ONDRIX_REQUIRES(m_mutex) { return !m_checking; });
        m_checking = true;
    }
    struct CheckEnd
    {
        AutomationScheduler &scheduler;
        ~CheckEnd()
        {
            {
                MutexLock lock(scheduler.m_mutex);
                scheduler.m_checking = false;
            }
            scheduler.m_checkEnded.notify_all();
        }
    } checkEnd{*this};

    const Date now = m_clock();
    std::map<UUID, Date> unmarked;
    {
        MutexLock lock(m_mutex);
        unmarked = m_unmarkedRuns;
    }
    std::vector<UUID> fired;
    for (const auto &automation : m_store->all()) {
        // A run the store could not record counts here until the store holds one as late.
        Automation counted = automation;
        if (const auto run = unmarked.find(automation.id); run != unmarked.end()) {
            if (counted.lastRunAt && *counted.lastRunAt >= run->second)
                unmarked.erase(run);
            else
                counted.lastRunAt = run->second;
        }
        if (!ScheduleMath::isDue(counted, now, m_calendar()))
            continue;
        // Marking first keeps an automation whose run cannot start from firing at every check.
        // The store takes a mark only once it is written (a full disk takes none): the
        // scheduler then remembers the run itself, so the automation still waits for its next
        // slot rather than firing at every check.
        try {
            m_store->markRun(automation.id, now);
            unmarked.erase(automation.id);
        } catch (const std::exception &) {
            unmarked[automation.id] = now;
        }
        fired.push_back(automation.id);
        try {
            m_fire(automation);
        } catch (...) {
            // Failures to start a run are the fire action's to report.
        }
    }
    {
        MutexLock lock(m_mutex);
        m_unmarkedRuns = std::move(unmarked);
    }
    return fired;
}

void AutomationScheduler::loop(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        tick();
        try {
            m_sleep(m_tickSeconds, stop);
        } catch (const Cancelled &) {
            // Stopped while sleeping: the loop test below ends it.
        }
    }
}

} // namespace ondrix
