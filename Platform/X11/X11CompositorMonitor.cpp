#include "Platform/X11/X11CompositorMonitor.h"

#include "Platform/X11/XlibConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ondrix {

struct X11CompositorMonitor::Connection
{
    Display *display = nullptr;
    Atom selection = 0;
    int fixesEventBase = 0;
    int wakeFd = -1; // written once to end the thread's wait

    ~Connection()
    {
        if (wakeFd >= 0)
            close(wakeFd);
        closeOwnDisplay(display);
    }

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
    connection->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->wakeFd < 0)
        return;
    m_connection = std::move(connection);
    m_thread = std::jthread([this](std::stop_token stop) { watch(stop); });
}

X11CompositorMonitor::~X11CompositorMonitor()
{
    // The thread uses the connection: it ends before the connection closes.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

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
    const int wakeFd = connection.wakeFd;
    std::stop_callback wake(stop, [wakeFd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
    });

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
