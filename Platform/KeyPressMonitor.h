#pragma once
// Watches key presses on the whole desktop, whichever window has the focus, without taking them
// from it: how Escape stops the agent or a dictation while another program is in front. Keys are
// reported as macOS virtual key codes (53 is Escape); keys without one are not reported. It sees
// this program's own synthesized presses too: callers tell those apart (SyntheticEventRecord).
// Confined to one thread (start and stop); the handler runs on a thread of the monitor's own.

#include <cstdint>
#include <functional>

namespace ondrix {

class KeyPressMonitor
{
public:
    using Handler = std::function<void(uint16_t macKeyCode)>;

    // The code of Escape, the key the program listens for.
    static constexpr uint16_t kEscapeKeyCode = 53;

    // Stops the monitor.
    virtual ~KeyPressMonitor() = default;

    // Starts calling `handler` for every key pressed from now on, on the monitor's thread. Returns
    // false when the desktop offers no such events; the handler is then never called. Starting a
    // started monitor replaces nothing and returns false.
    virtual bool start(Handler handler) = 0;

    // Stops watching and waits for the monitor's thread to end: once it returns, the handler is
    // not running and is never called again. Never call it from the handler. A stopped monitor
    // may be started again.
    virtual void stop() = 0;
};

} // namespace ondrix
