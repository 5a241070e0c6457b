#include "Platform/X11/X11PointerMotionMonitor.h"

#include "OndrixCore/Foundation/StopWake.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cerrno>
#include <poll.h>

namespace ondrix {

struct X11PointerMotionMonitor::Connection
{
    Display *display = nullptr;
    int inputOpcode = 0;   // the XInput extension's major opcode, which its events carry
    std::stop_source stop; // asks the thread to stop
    const StopWake wake{stop.get_token()}; // ends the thread's wait on a stop

    ~Connection() { closeOwnDisplay(display); }
};

X11PointerMotionMonitor::X11PointerMotionMonitor(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11PointerMotionMonitor::~X11PointerMotionMonitor()
{
    stop();
}

bool X11PointerMotionMonitor::start(Handler handler)
{
    if (m_connection)
        return false;
    auto connection = std::make_unique<Connection>();
    connection->display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    if (!connection->display)
        return false;
    Display *display = connection->display;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, "XInputExtension", &connection->inputOpcode, &eventBase,
                         &errorBase))
        return false;
    // 2.1 is the version from which raw events arrive while another client grabs the pointer (a
    // drag, an open menu): announcing it is what makes the server send them.
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return false;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XRequestCheck check(display);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    if (check.sync() != 0)
        return false;

    if (!connection->wake.isValid())
        return false;
    m_handler = std::move(handler);
    Connection &watched = *connection;
    m_threads.start([this, &watched](std::stop_token stop) { watch(stop, watched, m_handler); },
                    watched.stop);
    m_connection = std::move(connection);
    return true;
}

void X11PointerMotionMonitor::stop()
{
    if (!m_connection)
        return;
    m_threads.stopAll();
    m_connection.reset();
    m_handler = {};
}

void X11PointerMotionMonitor::watch(std::stop_token stop, Connection &connection,
                                    const Handler &handler)
{
    Display *display = connection.display;
    const int wakeFd = connection.wake.fd();

    while (!stop.stop_requested()) {
        // A moving pointer makes an event for every step of the device; what is queued by now
        // is one report.
        bool moved = false;
        while (XPending(display) > 0 && !stop.stop_requested()) {
            XEvent event;
            XNextEvent(display, &event);
            // Raw events carry no data the handler needs: the cookie's data is not fetched.
            if (event.type == GenericEvent && event.xcookie.extension == connection.inputOpcode &&
                event.xcookie.evtype == XI_RawMotion)
                moved = true;
        }
        if (moved && !stop.stop_requested())
            handler();
        pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // A server that went away: Xlib would end the process on the next read.
        if (descriptors[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return;
    }
}

} // namespace ondrix
