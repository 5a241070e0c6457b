#pragma once
// The running applications of an X11 desktop, read from the window manager's client list: the
// windows a task bar shows (not docks, desktops or notifications, and not marked to stay off the
// task bar), one application per owning process, named by the desktop entry that matches the
// window class. Activation goes through the window manager (_NET_ACTIVE_WINDOW).
//
// Holds its own display connection, opened at the first call (and tried again at later calls
// while no display can be reached). Thread-safe: calls are serialized on the connection.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/RunningApplications.h"

#include <optional>
#include <string>

struct _XDisplay;

namespace ondrix {

class X11RunningApplications final : public RunningApplications
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11RunningApplications(std::optional<std::string> displayName = std::nullopt);
    ~X11RunningApplications() override;

    X11RunningApplications(const X11RunningApplications &) = delete;
    X11RunningApplications &operator=(const X11RunningApplications &) = delete;

    // Reads the desktop entries (DesktopEntries::load()) at every call, after the windows.
    std::vector<RunningApplication> regularApplications() override;
    bool activate(const RunningApplication &application) override;

private:
    // The connection, opened when needed.
    _XDisplay *connection() ONDRIX_REQUIRES(m_mutex);

    const std::optional<std::string> m_displayName;
    Mutex m_mutex;
    _XDisplay *m_display ONDRIX_GUARDED_BY(m_mutex) = nullptr;
};

} // namespace ondrix
