#pragma once
// The desktop's pointer motion on X11: XInput 2 raw motion events (XI_RawMotion) of every master
// pointer, selected on the root window of a display connection of its own and read by a thread
// of its own. Raw events reach every client that asks, whichever window is under the pointer and
// whoever grabs it (XInput 2.1 and later), and they change nothing for other clients. Motion
// synthesized through XTest makes them too; a program that warps the pointer (XWarpPointer)
// makes none, so a warp is seen only with the next motion of a device. The events that are
// queued together are reported once. Confined to one thread (see PointerMotionMonitor).

#include "Platform/PointerMotionMonitor.h"

#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class XInputRawEvents;

class X11PointerMotionMonitor final : public PointerMotionMonitor
{
public:
    // Remembers `displayName` (nullopt: $DISPLAY); start() connects.
    explicit X11PointerMotionMonitor(std::optional<std::string> displayName = std::nullopt);
    ~X11PointerMotionMonitor() override;

    X11PointerMotionMonitor(const X11PointerMotionMonitor &) = delete;
    X11PointerMotionMonitor &operator=(const X11PointerMotionMonitor &) = delete;

    // Connects and selects the raw motion before it returns, so motion after that is seen.
    // False without a display or without XInput 2.
    bool start(Handler handler) override;
    void stop() override;
    // Paused, the raw motion is deselected: the server sends nothing and the thread sleeps.
    void setPaused(bool paused) override;

private:
    const std::optional<std::string> m_displayName;
    std::unique_ptr<XInputRawEvents> m_events; // set while started
};

} // namespace ondrix
