#include "Platform/X11/X11RunningApplications.h"

#include "Platform/DesktopEntries.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <set>
#include <unistd.h>

namespace ondrix {

namespace {

// What the window manager says of one managed window.
struct ClientWindow
{
    Window window = 0;
    std::optional<int64_t> processID;
    std::string windowClass;
};

// The windows a task bar would list, in the client list's order.
std::vector<ClientWindow> taskBarWindows(Display *display)
{
    const auto atom = [display](const char *name) { return XInternAtom(display, name, False); };
    const Window root = DefaultRootWindow(display);
    const std::set<Atom> otherTypes = {atom("_NET_WM_WINDOW_TYPE_DOCK"),
                                       atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                                       atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")};
    const Atom skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");

    std::vector<ClientWindow> windows;
    for (const unsigned long window :
         listProperty(display, root, atom("_NET_CLIENT_LIST"), XA_WINDOW)) {
        const auto types = listProperty(display, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
        const auto states = listProperty(display, window, atom("_NET_WM_STATE"), XA_ATOM);
        if (std::any_of(types.begin(), types.end(),
                        [&](Atom t) { return otherTypes.contains(t); }) ||
            std::find(states.begin(), states.end(), skipTaskbar) != states.end())
            continue;
        ClientWindow client;
        client.window = window;
        if (const auto pid = listProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL);
            !pid.empty())
            client.processID = static_cast<int64_t>(pid.front());
        client.windowClass = windowClass(display, window);
        windows.push_back(std::move(client));
    }
    return windows;
}

} // namespace

X11RunningApplications::X11RunningApplications(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11RunningApplications::~X11RunningApplications()
{
    closeOwnDisplay(m_display);
}

Display *X11RunningApplications::connection()
{
    if (!m_display)
        m_display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    return m_display;
}

std::vector<RunningApplication> X11RunningApplications::regularApplications()
{
    std::vector<ClientWindow> windows;
    {
        MutexLock lock(m_mutex);
        if (Display *display = connection())
            windows = taskBarWindows(display);
    }

    // Read outside the lock: the entries are files.
    const DesktopEntries entries = DesktopEntries::load();
    const int64_t ownProcess = ::getpid();
    std::vector<RunningApplication> applications;
    std::set<std::string> owners; // a process id, or a class for windows that name no process
    for (const auto &client : windows) {
        // This program is an accessory of the desktop, not one of the user's applications.
        if (client.processID == ownProcess)
            continue;
        const std::string owner =
            client.processID ? std::to_string(*client.processID) : "class:" + client.windowClass;
        if (!owners.insert(owner).second)
            continue;
        RunningApplication application;
        application.processID = client.processID;
        application.window = client.window;
        application.name = client.windowClass;
        if (const auto entry = entries.forWindowClass(client.windowClass)) {
            application.desktopEntryID = entry->id;
            if (!entry->name.empty())
                application.name = entry->name;
        }
        applications.push_back(std::move(application));
    }
    return applications;
}

bool X11RunningApplications::activate(const RunningApplication &application)
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display || application.window == 0)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(application.window);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // Source 2: a request on the user's behalf, which window managers honour at once instead of
    // only marking the window as wanting attention.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return sent != 0;
}

} // namespace ondrix
