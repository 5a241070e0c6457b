#include "Platform/X11/X11ActiveApplicationMonitor.h"

#include "Platform/DesktopEntries.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <vector>

namespace ondrix {

namespace {

Window activeWindow(Display *display)
{
    const auto windows = listProperty(display, DefaultRootWindow(display),
                                      XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    return windows.empty() ? 0 : static_cast<Window>(windows.front());
}

} // namespace

X11ActiveApplicationMonitor::X11ActiveApplicationMonitor(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11ActiveApplicationMonitor::~X11ActiveApplicationMonitor()
{
    // No call of the handler runs once the destructor returns.
    m_threads.stopAll();
    closeOwnDisplay(m_requests);
}

bool X11ActiveApplicationMonitor::start(Handler handler)
{
    if (m_started || !m_wake.isValid())
        return false;
    Display *display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    if (!display)
        return false;
    // Watched before the first reading, so no change between the two is missed.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XFlush(display);
    m_threads.start(
        [this, display, handler = std::move(handler)](std::stop_token stop) {
            watch(stop, display, handler);
            closeOwnDisplay(display);
        },
        m_stop);
    m_started = true;
    return true;
}

void X11ActiveApplicationMonitor::watch(std::stop_token stop, Display *display, Handler handler)
{
    const Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // Window classes already named: the desktop entries are files, read again only for a class
    // not seen before (an application installed meanwhile).
    std::map<std::string, std::string> names;
    const auto nameOf = [&names](const std::string &windowClass) {
        if (const auto known = names.find(windowClass); known != names.end())
            return known->second;
        std::string name = windowClass;
        if (const auto entry = DesktopEntries::load().forWindowClass(windowClass);
            entry && !entry->name.empty())
            name = entry->name;
        names.emplace(windowClass, name);
        return name;
    };

    std::optional<Window> reported;
    bool changed = true; // the first reading is reported whatever it shows
    while (!stop.stop_requested()) {
        if (changed) {
            changed = false;
            const Window window = activeWindow(display);
            if (reported != window) {
                reported = window;
                std::optional<ActiveApplication> application;
                if (window != 0) {
                    application.emplace();
                    application->window = window;
                    application->processID = windowProcessID(display, window);
                    application->windowClass = windowClass(display, window);
                    application->name = nameOf(application->windowClass);
                    if (application->processID)
                        rememberActive(*application->processID, window);
                }
                handler(application);
            }
        }
        // A wake-up is a stop, which the loop's test sees.
        if (XPending(display) == 0 && waitForEventsOrWake(display, m_wake.fd()).over)
            return;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == activeAtom)
                changed = true;
        }
    }
}

void X11ActiveApplicationMonitor::rememberActive(int64_t processID, uint64_t window)
{
    MutexLock lock(m_windowsMutex);
    m_lastActiveWindow[processID] = window;
}

bool X11ActiveApplicationMonitor::activate(int64_t processID)
{
    std::optional<uint64_t> lastActive;
    {
        MutexLock lock(m_windowsMutex);
        if (const auto found = m_lastActiveWindow.find(processID);
            found != m_lastActiveWindow.end())
            lastActive = found->second;
    }

    MutexLock lock(m_requestMutex);
    if (!m_requests)
        m_requests = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    Display *display = m_requests;
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    for (const unsigned long window :
         listProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW)) {
        if (windowProcessID(display, window) == processID)
            windows.push_back(window);
    }
    if (windows.empty())
        return false;
    // The window the user last had in front, while the window manager still manages it.
    const Window target = lastActive && std::find(windows.begin(), windows.end(),
                                                  static_cast<Window>(*lastActive)) != windows.end()
                              ? static_cast<Window>(*lastActive)
                              : windows.front();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2: a request on the user's behalf, which window managers honour at once instead of
    // only marking the window as wanting attention.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    const Status sent =
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return sent != 0;
}

} // namespace ondrix
