#pragma once
// Watches the pointer move anywhere on the desktop, whichever window is under it, without taking
// anything from that window: how the companion, which rests while the pointer is still, learns
// that it has to follow again. It tells only that the pointer moved, not where to: readers ask
// the desktop for the pointer's place when they act. Confined to one thread (start and stop);
// the handler runs on a thread of the monitor's own.

#include <functional>

namespace ondrix {

class PointerMotionMonitor
{
public:
    using Handler = std::function<void()>;

    // Stops the monitor.
    virtual ~PointerMotionMonitor() = default;

    // Starts calling `handler` after pointer motion from now on, on the monitor's thread: at
    // least once after any motion, possibly once for several. Returns false when the desktop
    // offers no such events; the handler is then never called. Starting a started monitor
    // replaces nothing and returns false.
    virtual bool start(Handler handler) = 0;

    // Stops watching and waits for the monitor's thread to end: once it returns, the handler is
    // not running and is never called again. Never call it from the handler. A stopped monitor
    // may be started again.
    virtual void stop() = 0;

    // Lets a started monitor rest while its owner watches the pointer by other means (a timer
    // that reads it anyway): paused, the desktop stops sending it the motion, so its thread
    // sleeps however fast the pointer moves; a report already under way may still come. Resumed,
    // motion from the moment it returns is reported again. Does nothing on a monitor that is not
    // started; starting again resumes.
    virtual void setPaused(bool paused) = 0;
};

} // namespace ondrix
