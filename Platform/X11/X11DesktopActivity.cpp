#include "Platform/X11/X11DesktopActivity.h"

#include "Platform/DesktopEntries.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <filesystem>
#include <fstream>

namespace ondrix {

namespace {

// The first value of a 32-bit property of `type`; nullopt when absent.
std::optional<unsigned long> firstValue(Display *display, Window window, const char *property,
                                        Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False,
                           type, &actualType, &format, &count, &remaining, &data) == Success &&
        data) {
        if (actualType == type && format == 32 && count > 0)
            value = reinterpret_cast<const unsigned long *>(data)[0];
        XFree(data);
    }
    return value;
}

std::string windowClass(Display *display, Window window)
{
    XClassHint hint{};
    std::string name;
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class)
            name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return name;
}

// The command name of a process, for windows that carry no class.
std::string processName(int64_t pid)
{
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
            firstValue(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (!active || *active == 0)
            return {};
        const Window window = static_cast<Window>(*active);
        className = windowClass(display, window);
        if (className.empty()) {
            if (const auto pid = firstValue(display, window, "_NET_WM_PID", XA_CARDINAL))
                className = processName(static_cast<int64_t>(*pid));
        }
    }
    if (className.empty())
        return {};

    // Read outside the lock: the entries are files.
    FrontmostApplication application{className, className};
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
    double seconds = kUnknownIdle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        seconds = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return seconds;
}

} // namespace ondrix
