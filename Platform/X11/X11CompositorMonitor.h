#pragma once
// Watches the X11 compositing manager selection (_NET_WM_CM_S<screen> of the default screen):
// a compositor runs while some client owns it. Changes arrive as XFixes selection events (a
// new owner, the owner's window destroyed or its client gone) on a display connection of its
// own, read by a thread of its own that calls the observer. Without XFixes the first answer
// stays. Thread-safe.

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "Platform/CompositorMonitor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class X11CompositorMonitor final : public CompositorMonitor
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY) and reads the selection's owner. Never
    // throws: without a display the answer is true and never changes.
    explicit X11CompositorMonitor(std::optional<std::string> displayName = std::nullopt);
    // Stops the thread (waiting for an observer call in progress) and closes the connection.
    ~X11CompositorMonitor() override;

    X11CompositorMonitor(const X11CompositorMonitor &) = delete;
    X11CompositorMonitor &operator=(const X11CompositorMonitor &) = delete;

    bool isCompositing() const override;
    void observe(Observer observer) override;

private:
    struct Connection;

    void watch(std::stop_token stop);

    std::atomic<bool> m_compositing{true};
    Mutex m_mutex;
    Observer m_observer ONDRIX_GUARDED_BY(m_mutex);
    std::unique_ptr<Connection> m_connection; // used only by the thread once it runs
    ThreadOwner m_threads;                    // last: the thread ends before the connection closes
};

} // namespace ondrix
