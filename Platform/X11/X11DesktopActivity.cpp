/*
 * Answers which application is in front and how long the user has been idle. Both queries take the
 * mutex before calling connection(), which opens the display on first use and keeps it for later
 * calls; without one they return an empty application or kUnknownIdle. frontmost() goes from the
 * active window to its class, or failing that to its process's command name, and looks the result
 * up in the desktop entries.
 */
#include "Platform/X11/X11DesktopActivity.h"

#include "Platform/DesktopEntries.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <filesystem>
#include <fstream>

namespace ondrix {

namespace {

// The command name of a process, for windows that carry no class.
std::string processName(int64_t pid)
{
    // The kernel cuts comm to 15 characters. If the process has already ended, the read fails and
    // the name stays empty, which frontmost() treats as no application.
    std::ifstream file(std::filesystem::path("/proc") / std::to_string(pid) / "comm");
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

std::shared_ptr<DesktopActivity> DesktopActivity::forDesktop()
{
    return std::make_shared<X11DesktopActivity>();
}

X11DesktopActivity::X11DesktopActivity(std::optional<std::string> displayName)
    : m_displayName(std::move(displayName))
{}

X11DesktopActivity::~X11DesktopActivity()
{
    closeOwnDisplay(m_display);
}

Display *X11DesktopActivity::connection()
{
    if (!m_display)
        m_display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    return m_display;
}

FrontmostApplication X11DesktopActivity::frontmost()
{
    std::string className;
    {
        MutexLock lock(m_mutex);
        Display *display = connection();
        if (!display)
            return {};
        const auto active =
            listProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
        // The property can exist and hold 0 (None) while no window is active.
        if (active.empty() || active.front() == 0)
            return {};
        const Window window = static_cast<Window>(active.front());
        className = windowClass(display, window);
        if (className.empty()) {
            if (const auto pid = windowProcessID(display, window))
                className = processName(*pid);
        }
    }
    if (className.empty())
        return {};

    // Read outside the lock: the entries are files.
    FrontmostApplication application{className, className};
    // Without a matching entry the class stays both ID and name; an entry with an empty name
    // replaces only the ID.
    if (const auto entry = DesktopEntries::load().forWindowClass(className)) {
        application.bundleID = entry->id;
        if (!entry->name.empty())
            application.name = entry->name;
    }
    return application;
}

double X11DesktopActivity::idleSeconds()
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    int eventBase = 0, errorBase = 0;
    if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return kUnknownIdle;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return kUnknownIdle;
    // Stays unknown if the query fails, and info is freed either way. The idle time is in
    // milliseconds: 1500 gives 1.5.
    double seconds = kUnknownIdle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return seconds;
}

} // namespace ondrix
