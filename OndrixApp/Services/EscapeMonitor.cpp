#include "OndrixApp/Services/EscapeMonitor.h"

#include "OndrixApp/Services/WorkerHop.h"
#include "Platform/X11/X11RawKeyMonitor.h"

#include <QObject>

namespace ondrix {

EscapeMonitor::EscapeMonitor(std::unique_ptr<KeyPressMonitor> monitor,
                             std::shared_ptr<SyntheticEventRecord> ownEvents, QObject *context,
                             std::function<void()> onEscape)
    : m_ownEvents(std::move(ownEvents)), m_context(context), m_onEscape(std::move(onEscape)),
      m_monitor(std::move(monitor))
{}

EscapeMonitor::~EscapeMonitor()
{
    // An Escape posted just before this point must not stop a run that starts afterwards.
    *m_live = false;
    m_monitor->stop();
}

bool EscapeMonitor::start()
{
    return m_monitor->start([ownEvents = m_ownEvents, context = m_context, live = m_live,
                             onEscape = m_onEscape](uint16_t keyCode) {
        if (keyCode != kEscapeKeyCode)
            return;
        // The controller's own Escape: it noted the press just before posting it.
        if (ownEvents && ownEvents->claim(kEscapeKeyCode, true))
            return;
        // The context outlives this thread, which the destructor joins; the posted work runs on
        // the context's thread and finds out there whether the monitor was removed meanwhile.
        postToGuiThread(context, [live, onEscape] {
            if (*live && onEscape)
                onEscape();
        });
    });
}

EscapeMonitor::MonitorFactory EscapeMonitor::desktopMonitors()
{
    return [] { return std::make_unique<X11RawKeyMonitor>(); };
}

} // namespace ondrix
