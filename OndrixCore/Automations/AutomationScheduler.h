#pragma once
// Checks every automation at a fixed period and fires each one that is due, one at a time in
// stored order. The first check of a loop runs as soon as it starts; the next one follows
// `tickSeconds` after the end of each check, so checks of the loop never overlap.
//
// Thread-safe: start(), stop() and tick() may be called from any thread. The loop runs on a
// thread the scheduler owns (a ThreadOwner); stop() and the destructor join it. Never destroy
// the scheduler from inside `fire`: that asserts in Debug.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Automations/ScheduleMath.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Foundation/UUID.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ondrix {

class AutomationScheduler final
{
public:
    // Starts the run of one due automation; called on the checking thread, never concurrently
    // for one check. Exceptions are ignored.
    using FireFunction = std::function<void(const Automation &automation)>;
    using Clock = std::function<Date()>;
    // The calendar of "now": production asks the host for its current time zone on every call.
    using CalendarFunction = std::function<Calendar()>;

    // `clock` may be empty: the current date is used then. `sleep` and `calendar` exist so
    // tests can let time pass and fix the zone.
    AutomationScheduler(std::shared_ptr<AutomationStore> store, double tickSeconds, Clock clock,
                        FireFunction fire, SleepFunction sleep = realSleep(),
                        CalendarFunction calendar = &Calendar::current);
    AutomationScheduler(std::shared_ptr<AutomationStore> store, double tickSeconds,
                        FireFunction fire);
    ~AutomationScheduler();
    AutomationScheduler(const AutomationScheduler &) = delete;
    AutomationScheduler &operator=(const AutomationScheduler &) = delete;

    // Starts the check loop unless one runs.
    void start();
    // Ends the loop, if any: a sleep in progress ends at once, a check in progress is waited
    // for (unless stop() is called from inside it). A later start() begins a fresh loop.
    void stop();

    // One check: for each automation of the store's list, in order, that is due now (in the
    // calendar of that moment), marks it run at now, then fires it as it was in the list. A mark
    // the store cannot write (it then keeps none) is remembered here instead and counts as the
    // automation's last run until the store holds one as late, so the automation waits for its
    // next slot all the same. Returns the ids fired, in order. Blocks on the store's writes and
    // on `fire`. Checks never overlap: a call made while another check runs waits for it to
    // end first, so never call tick() from inside `fire`.
    std::vector<UUID> tick();

private:
    void loop(std::stop_token stop);

    const std::shared_ptr<AutomationStore> m_store;
    const double m_tickSeconds;
    const Clock m_clock;
    const FireFunction m_fire;
    const SleepFunction m_sleep;
    const CalendarFunction m_calendar;

    Mutex m_mutex;
    std::condition_variable_any m_checkEnded;
    bool m_checking ONDRIX_GUARDED_BY(m_mutex) = false;
    // Whether a loop runs (one that stop() has not ended).
    bool m_looping ONDRIX_GUARDED_BY(m_mutex) = false;
    // The runs fired whose mark the store could not write, by automation.
    std::map<UUID, Date> m_unmarkedRuns ONDRIX_GUARDED_BY(m_mutex);
    // The loop's thread, and one stopped from inside its own check until it has ended. Last.
    ThreadOwner m_threads;
};

} // namespace ondrix
