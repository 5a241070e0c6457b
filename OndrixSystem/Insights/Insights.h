#pragma once
// The one entry that switches the personal insights on inside a running engine: it builds the
// desktop signal reader and an insights engine over the data folder's "insights" folder,
// registers the ten insight tools in the engine's tool registry and, when asked, starts the two
// background loops: the activity sampler (a sample at once, then one each 60 seconds after the
// end of a pass) and the dawn check (20 seconds after the start, then 300 seconds after the end
// of each check), which hands a prepared briefing to `onBriefingReady`.
//
// The loops belong to the handle that start() returns: stop() asks them to end without waiting,
// and dropping the last reference to the handle stops them and waits until they have ended, so
// the caller keeps the handle for as long as the loops should run and lets it go before the
// program exits (nothing the loops use is torn down under them then). The handle must not be let
// go from a loop's own thread (onBriefingReady must not hold its last reference).
// Thread-safe: start() may be called from any thread except the GUI thread (it blocks briefly
// on the data folder); stop() from any.

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Insights/Briefing.h"
#include "OndrixCore/Insights/InsightsEngine.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixSystem/Insights/DesktopSignals.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace ondrix::Insights {

// Receives a briefing the dawn check prepared, on the dawn loop's thread (never the GUI thread).
using BriefingReady = std::function<void(const Briefing &briefing)>;
using Clock = std::function<Date()>;

class Handle final
{
public:
    Handle(std::shared_ptr<InsightsEngine> engine, std::shared_ptr<DesktopSignals> signals);
    // Stops the loops and waits until both have ended.
    ~Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    const std::shared_ptr<InsightsEngine> &engine() const { return m_engine; }
    const std::shared_ptr<DesktopSignals> &signals() const { return m_signals; }

    // How many loops start() began: 2 in the background, else 0.
    size_t taskCount() const { return m_tasks.size(); }

    // Asks every loop to end, sampler first, and returns at once: a sleeping loop wakes and
    // ends, one in the middle of a sample or a dawn check ends when that is done or stopped.
    // Calling it again does nothing more.
    void stop();

private:
    friend std::shared_ptr<Handle> start(OndrixEngine &, bool, BriefingReady,
                                         std::shared_ptr<DesktopSignals>, SleepFunction, Clock);

    const std::shared_ptr<InsightsEngine> m_engine;
    const std::shared_ptr<DesktopSignals> m_signals;
    std::vector<std::stop_source> m_tasks; // written only inside start()
    ThreadOwner m_threads;                 // last: joins the loops before the rest goes
};

// The production start: this machine's desktop signals (MacSignals::forDesktop()), real sleeps
// and the system clock. `engine` needs to live only for the call. Never throws.
std::shared_ptr<Handle> start(OndrixEngine &engine, bool background, BriefingReady onBriefingReady);

// The same over other desktop signals, sleeps and clock (tests let time pass with them).
std::shared_ptr<Handle> start(OndrixEngine &engine, bool background, BriefingReady onBriefingReady,
                              std::shared_ptr<DesktopSignals> signals, SleepFunction sleep,
                              Clock clock);

} // namespace ondrix::Insights
