#include "Platform/X11/X11CompositorMonitor.h"

#include "OndrixCore/Foundation/StopWake.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <string>

namespace ondrix {

struct X11CompositorMonitor::Connection
{
    Display *display = nullptr;
    Atom selection = 0;
    int fixesEventBase = 0;
    std::stop_source stop;                 // asks the thread to stop
    const StopWake wake{stop.get_token()}; // ends the thread's wait on a stop

    ~Connection() { closeOwnDisplay(display); }

    bool hasOwner() const { return XGetSelectionOwner(display, selection) != 0; }
};

X11CompositorMonitor::X11CompositorMonitor(std::optional<std::string> displayName)
{
    auto connection = std::make_unique<Connection>();
    connection->display = openOwnDisplay(displayName ? displayName->c_str() : nullptr);
    if (!connection->display)
        return;
    Display *display = connection->display;
    const int screen = DefaultScreen(display);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    connection->selection = XInternAtom(display, name.c_str(), False);

    int errorBase = 0;
    const bool canWatch = XFixesQueryExtension(display, &connection->fixesEventBase, &errorBase);
    if (canWatch) {
        int major = 0;
        int minor = 0;
        XFixesQueryVersion(display, &major, &minor);
        // Watching first, reading second: a compositor that starts in between is seen as an event.
        XFixesSelectSelectionInput(display, RootWindow(display, screen), connection->selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    m_compositing = connection->hasOwner();
    if (!canWatch)
        return;
    if (!connection->wake.isValid())
        return;
    m_connection = std::move(connection);
    m_threads.start([this](std::stop_token stop) { watch(stop); }, m_connection->stop);
}

// The thread owner, declared last, ends the thread before the connection closes.
X11CompositorMonitor::~X11CompositorMonitor() = default;

bool X11CompositorMonitor::isCompositing() const
{
    return m_compositing;
}

void X11CompositorMonitor::observe(Observer observer)
{
    MutexLock lock(m_mutex);
    m_observer = std::move(observer);
}

void X11CompositorMonitor::watch(std::stop_token stop)
{
    Connection &connection = *m_connection;
    Display *display = connection.display;
    const int wakeFd = connection.wake.fd();

    while (!stop.stop_requested()) {
        bool selectionEvent = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == connection.fixesEventBase + XFixesSelectionNotify)
                selectionEvent = true;
        }
        if (selectionEvent) {
            // The owner is read again rather than taken from the event: after several events
            // only the last state counts. The read may queue more events, hence the loop.
            const bool compositing = connection.hasOwner();
            if (compositing != m_compositing.exchange(compositing)) {
                Observer observer;
                {
                    MutexLock lock(m_mutex);
                    observer = m_observer;
                }
                if (observer)
                    observer(compositing);
            }
            continue;
        }
        if (waitForEventsOrWake(display, wakeFd).over)
            return;
    }
}

} // namespace ondrix
