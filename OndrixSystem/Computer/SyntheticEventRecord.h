#pragma once
// The key events this program synthesized, kept briefly so that a global key monitor can tell
// them from the user's own presses: X11 events carry no tag of their origin. The controller
// notes each key event just before posting it; the monitor claims a matching note when it sees
// the event arrive. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace ondrix {

class SyntheticEventRecord final
{
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    // Notes older than `lifetimeSeconds` are forgotten, so a note whose event never arrived cannot
    // hide a later press of the same key by the user for long.
    explicit SyntheticEventRecord(Clock clock = steadyClock(), double lifetimeSeconds = 2.0);

    // Notes a key event (macOS virtual key code, press or release) about to be posted.
    void note(uint16_t keyCode, bool down);

    // True when a noted event of that key and direction is waiting, which it then uses up;
    // false for an event the program did not make.
    bool claim(uint16_t keyCode, bool down);

    static Clock steadyClock();

private:
    struct Entry
    {
        uint16_t keyCode;
        bool down;
        double time;
    };

    void forgetOld(double now) ONDRIX_REQUIRES(m_mutex);

    const Clock m_clock;
    const double m_lifetime;
    Mutex m_mutex;
    // Oldest first.
    std::deque<Entry> m_entries ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
