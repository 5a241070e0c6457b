#pragma once
// Watches the whole desktop for the user's Escape while the agent controls the computer, so Esc
// stops the agent whatever window has the focus. The agent's own synthesized Escape presses are
// recorded by the computer controller before they are posted; the monitor claims those records
// and skips them. Any other Escape schedules `onEscape` on the GUI thread; other keys are
// ignored.
//
// GUI thread only: make, start and destroy it there. The key monitor reads on a thread of its
// own, which only checks the key and posts. Destroying the object stops that thread and waits
// for it; from then on nothing is handled, an Escape already posted included.

#include "OndrixSystem/Computer/SyntheticEventRecord.h"
#include "Platform/KeyPressMonitor.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace ondrix {

class EscapeMonitor final
{
public:
    static constexpr uint16_t kEscapeKeyCode = KeyPressMonitor::kEscapeKeyCode;

    // Makes the desktop's key monitor (for each new EscapeMonitor).
    using MonitorFactory = std::function<std::unique_ptr<KeyPressMonitor>()>;

    // `monitor` must not be null; `ownEvents` may be (then every Escape counts as the user's).
    // `onEscape` runs on the GUI thread, in `context`'s event queue; `context` must outlive this
    // object.
    EscapeMonitor(std::unique_ptr<KeyPressMonitor> monitor,
                  std::shared_ptr<SyntheticEventRecord> ownEvents, QObject *context,
                  std::function<void()> onEscape);
    ~EscapeMonitor();

    EscapeMonitor(const EscapeMonitor &) = delete;
    EscapeMonitor &operator=(const EscapeMonitor &) = delete;

    // Starts watching; false when the desktop offers no global key events (the monitor then
    // never reports anything).
    bool start();

    // The X11 monitor of the desktop of $DISPLAY.
    static MonitorFactory desktopMonitors();

private:
    std::shared_ptr<SyntheticEventRecord> m_ownEvents;
    QObject *m_context; // Not owned.
    std::function<void()> m_onEscape;
    // Cleared when the monitor is removed; read only on the GUI thread, by posted Escapes.
    std::shared_ptr<bool> m_live = std::make_shared<bool>(true);
    // Last: its thread stops before anything above goes.
    std::unique_ptr<KeyPressMonitor> m_monitor;
};

} // namespace ondrix
