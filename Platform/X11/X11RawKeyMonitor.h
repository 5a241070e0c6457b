#pragma once
// The desktop's key presses on X11: XInput 2 raw key presses (XI_RawKeyPress) of every master
// keyboard, selected on the root window of a display connection of its own and read by a thread
// of its own. Raw events reach every client that asks, whichever window has the focus and
// whoever grabs the keyboard (XInput 2.1 and later), and they leave the focused window its
// keys. A key is reported by the macOS key code of its unshifted keysym. The server's repeats of
// a held key make no raw events, so a held key counts once. Confined to one thread (see
// KeyPressMonitor).

#include "Platform/KeyPressMonitor.h"

#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class XInputRawEvents;

class X11RawKeyMonitor final : public KeyPressMonitor
{
public:
    // Remembers `displayName` (nullopt: $DISPLAY); start() connects.
    explicit X11RawKeyMonitor(std::optional<std::string> displayName = std::nullopt);
    ~X11RawKeyMonitor() override;

    X11RawKeyMonitor(const X11RawKeyMonitor &) = delete;
    X11RawKeyMonitor &operator=(const X11RawKeyMonitor &) = delete;

    // Connects and selects the raw key presses before it returns, so a key pressed after that is
    // seen. False without a display or without XInput 2.
    bool start(Handler handler) override;
    void stop() override;

private:
    const std::optional<std::string> m_displayName;
    std::unique_ptr<XInputRawEvents> m_events; // set while started
};

} // namespace ondrix
