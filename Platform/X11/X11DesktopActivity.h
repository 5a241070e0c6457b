#pragma once
// The front application and the idle time of an X11 desktop: the window manager's active window
// (_NET_ACTIVE_WINDOW), its process (_NET_WM_PID) and class (WM_CLASS), named through the
// desktop entries the way the running applications are; the idle time from the screen saver
// extension (XScreenSaverQueryInfo).
//
// Holds its own display connection, opened at the first call (and tried again at later calls
// while no display can be reached). Thread-safe: calls are serialized on the connection.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/DesktopActivity.h"

#include <optional>
#include <string>

struct _XDisplay;

namespace ondrix {

class X11DesktopActivity final : public DesktopActivity
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11DesktopActivity(std::optional<std::string> displayName = std::nullopt);
    ~X11DesktopActivity() override;

    X11DesktopActivity(const X11DesktopActivity &) = delete;
    X11DesktopActivity &operator=(const X11DesktopActivity &) = delete;

    // Reads the desktop entries (DesktopEntries::load()) at every call that finds a window.
    FrontmostApplication frontmost() override;
    double idleSeconds() override;

private:
    // The connection, opened when needed.
    _XDisplay *connection() ONDRIX_REQUIRES(m_mutex);

    const std::optional<std::string> m_displayName;
    Mutex m_mutex;
    _XDisplay *m_display ONDRIX_GUARDED_BY(m_mutex) = nullptr;
};

} // namespace ondrix
