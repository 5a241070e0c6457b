#include "Platform/X11/X11RawKeyMonitor.h"

#include "OndrixCore/Foundation/StopWake.h"
#include "Platform/X11/MacKeyCodes.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cerrno>
#include <poll.h>

namespace ondrix {

struct X11RawKeyMonitor::Connection
{
    Display *display = nullptr;
    int inputOpcode = 0;   // the XInput extension's major opcode, which its events carry
    std::stop_source stop; // asks the thread to stop
    const StopWake wake{stop.get_token()}; // ends the thread's wait on a stop

    ~Connection() { closeOwnDisplay(display); }
};

X11RawKeyMonitor::X11RawKeyMonitor(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11RawKeyMonitor::~X11RawKeyMonitor()
{
    stop();
}

bool X11RawKeyMonitor::start(Handler handler)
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
    // 2.1 is the version from which raw events arrive while another client grabs the keyboard
    // (a window manager's key binding, a menu): announcing it is what makes the server send them.
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return false;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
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

void X11RawKeyMonitor::stop()
{
    if (!m_connection)
        return;
    m_threads.stopAll();
    m_connection.reset();
    m_handler = {};
}

void X11RawKeyMonitor::watch(std::stop_token stop, Connection &connection, const Handler &handler)
{
    Display *display = connection.display;
    const int wakeFd = connection.wake.fd();

    while (!stop.stop_requested()) {
        while (XPending(display) > 0 && !stop.stop_requested()) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            }
            XGenericEventCookie *cookie = &event.xcookie;
            if (event.type != GenericEvent || cookie->extension != connection.inputOpcode ||
                !XGetEventData(display, cookie))
                continue;
            unsigned keycode = 0;
            if (cookie->evtype == XI_RawKeyPress)
                keycode = unsigned(static_cast<XIRawEvent *>(cookie->data)->detail);
            XFreeEventData(display, cookie);
            if (keycode == 0)
                continue;
            // The key's own symbol, whatever modifiers are held: Shift+Escape is still Escape.
            const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
            if (const std::optional<uint16_t> macKeyCode = macKeyCodeForKeysym(uint32_t(keysym)))
                handler(*macKeyCode);
        }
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
