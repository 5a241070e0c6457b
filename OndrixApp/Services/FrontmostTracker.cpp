/*
 * Turns the reports of an active-application monitor into a record of what is in front and which
 * outside application was there last. Each report arrives on the monitor's thread, is posted to
 * the GUI thread and changes the fields only there, so they need no lock. Nothing is recorded
 * until start() has handed the monitor its handler.
 */
#include "OndrixApp/Services/FrontmostTracker.h"

#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "Platform/X11/X11ActiveApplicationMonitor.h"

#include <QCoreApplication>
#include <QPointer>
#include <unistd.h>

namespace ondrix {

FrontmostTracker::FrontmostTracker(std::unique_ptr<ActiveApplicationMonitor> monitor,
                                   int64_t ownProcess, QString ownWindowClass, QObject *parent)
    : QObject(parent), m_ownProcess(ownProcess), m_ownWindowClass(std::move(ownWindowClass)),
      m_monitor(std::move(monitor))
{}

FrontmostTracker::~FrontmostTracker()
{
    // The monitor's thread ends here, while this object can still take its last posts (which are
    // then discarded with it).
    m_monitor.reset();
}

FrontmostTracker *FrontmostTracker::shared()
{
    // The application object deletes the tracker as its child; the QPointer then reads null, so a
    // later call cannot return a dangling pointer.
    static QPointer<FrontmostTracker> instance;
    if (!instance)
        instance = new FrontmostTracker(std::make_unique<X11ActiveApplicationMonitor>(), ::getpid(),
                                        QString::fromLatin1(AppIdentity::kID),
                                        QCoreApplication::instance());
    return instance;
}

bool FrontmostTracker::start()
{
    return m_monitor->start([this](const std::optional<ActiveApplication> &application) {
        // On the monitor's thread: the record itself is the GUI thread's.
        postToGuiThread(this, [this, application] { record(application); });
    });
}

bool FrontmostTracker::isOurs(const ActiveApplication &application) const
{
    // A missing process id never equals ours, so the window class then decides.
    return application.processID == m_ownProcess ||
           QString::fromStdString(application.windowClass)
                   .compare(m_ownWindowClass, Qt::CaseInsensitive) == 0;
}

bool FrontmostTracker::activate(int64_t processID)
{
    return m_monitor->activate(processID);
}

void FrontmostTracker::record(const std::optional<ActiveApplication> &application)
{
    m_frontmost = application;
    if (application && !isOurs(*application)) {
        // A nameless outside application clears the old name, so name and process never come from
        // two different applications.
        m_lastExternalApp = application->name.empty()
                                ? std::nullopt
                                : std::optional<std::string>(application->name);
        m_lastExternalPID = application->processID;
    }
    emit frontmostChanged();
}

} // namespace ondrix
