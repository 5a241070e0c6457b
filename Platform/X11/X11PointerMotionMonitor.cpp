#include "Platform/X11/X11PointerMotionMonitor.h"

#include "Platform/X11/XInputRawEvents.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace ondrix {

X11PointerMotionMonitor::X11PointerMotionMonitor(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11PointerMotionMonitor::~X11PointerMotionMonitor()
{
    stop();
}

bool X11PointerMotionMonitor::start(Handler handler)
{
    if (m_events)
        return false;
    auto events = std::make_unique<XInputRawEvents>(m_displayName);
    // A moving pointer makes an event for every step of the device; what is queued by the time
    // the queue is empty is one report. Both run on the watching thread only.
    auto moved = std::make_shared<bool>(false);
    XInputRawEvents::Reader reader;
    // Raw events carry no data the handler needs: the cookie's data is not fetched.
    reader.event = [moved](Display *, XEvent &event, int inputOpcode) {
        if (event.type == GenericEvent && event.xcookie.extension == inputOpcode &&
            event.xcookie.evtype == XI_RawMotion)
            *moved = true;
    };
    reader.drained = [moved, handler = std::move(handler)] {
        if (!*moved)
            return;
        *moved = false;
        handler();
    };
    if (!events->start(XI_RawMotion, std::move(reader)))
        return false;
    m_events = std::move(events);
    return true;
}

void X11PointerMotionMonitor::stop()
{
    m_events.reset();
}

void X11PointerMotionMonitor::setPaused(bool paused)
{
    if (m_events)
        m_events->select(!paused);
}

} // namespace ondrix
