#pragma once
// The active application of an X11 desktop: a thread of its own, on a display connection of its
// own, watches the root window's _NET_ACTIVE_WINDOW and reports the window's process
// (_NET_WM_PID), class and name (its desktop entry's name, else its class). Activation sends
// _NET_ACTIVE_WINDOW to the window manager on a second connection. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/StopWake.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "Platform/ActiveApplicationMonitor.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>

struct _XDisplay;

namespace ondrix {

class X11ActiveApplicationMonitor final : public ActiveApplicationMonitor
{
public:
    // `displayName` nullopt: $DISPLAY.
    explicit X11ActiveApplicationMonitor(std::optional<std::string> displayName = std::nullopt);
    ~X11ActiveApplicationMonitor() override;

    X11ActiveApplicationMonitor(const X11ActiveApplicationMonitor &) = delete;
    X11ActiveApplicationMonitor &operator=(const X11ActiveApplicationMonitor &) = delete;

    bool start(Handler handler) override;
    bool activate(int64_t processID) override;

private:
    void watch(std::stop_token stop, _XDisplay *display, Handler handler);
    void rememberActive(int64_t processID, uint64_t window);

    const std::optional<std::string> m_displayName;
    // Whether the thread was started; start() runs at most once.
    bool m_started = false;
    // Asks the watching thread to stop, and wakes it when it is to stop.
    const std::stop_source m_stop;
    const StopWake m_wake{m_stop.get_token()};

    Mutex m_requestMutex;
    // The connection for activate().
    _XDisplay *m_requests ONDRIX_GUARDED_BY(m_requestMutex) = nullptr;

    Mutex m_windowsMutex;
    // By process.
    std::map<int64_t, uint64_t> m_lastActiveWindow ONDRIX_GUARDED_BY(m_windowsMutex);

    // Last: it stops and joins before the members it uses go.
    ThreadOwner m_threads;
};

} // namespace ondrix
