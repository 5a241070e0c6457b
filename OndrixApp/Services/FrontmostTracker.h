#pragma once
// Remembers the last application other than this program that the user had in front, so that
// the model's context and the panel's paste actions know the user's real working application
// even while a panel of ours is active. An application is ours when its process is this one or
// its window class is the program's (AppIdentity::kID, in any letter case). Once an outside
// application has been seen, the remembered one is never cleared, only replaced.
//
// GUI thread only; the monitor's reports, made on its own thread, reach it as events.

#include "Platform/ActiveApplicationMonitor.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ondrix {

class FrontmostTracker final : public QObject
{
    Q_OBJECT

public:
    // `monitor` reports the active application; `ownProcess` and `ownWindowClass` tell ours
    // apart from the user's.
    FrontmostTracker(std::unique_ptr<ActiveApplicationMonitor> monitor, int64_t ownProcess,
                     QString ownWindowClass, QObject *parent = nullptr);
    ~FrontmostTracker() override;

    // The application's tracker on the X11 desktop, made on first use as a child of the
    // application object.
    static FrontmostTracker *shared();

    // Starts following the active application. Call once at launch; false when no desktop can
    // be reached.
    bool start();

    // The name of the last outside application in front (none while that one has no name) and
    // its process, when its window names one. Empty until the first outside application.
    const std::optional<std::string> &lastExternalApp() const { return m_lastExternalApp; }
    const std::optional<int64_t> &lastExternalPID() const { return m_lastExternalPID; }

    // The application in front now, as last reported: nullopt while no window is active.
    const std::optional<ActiveApplication> &frontmost() const { return m_frontmost; }

    // Whether `application` is this program.
    bool isOurs(const ActiveApplication &application) const;

    // Asks the desktop to bring the application of `processID` back to the front. False when it
    // has no window or the request could not be sent. Blocks briefly on the desktop.
    bool activate(int64_t processID);

signals:
    // frontmost() changed, and lastExternalApp() and lastExternalPID() with it unless ours.
    void frontmostChanged();

private:
    void record(const std::optional<ActiveApplication> &application);

    const int64_t m_ownProcess;
    const QString m_ownWindowClass;
    std::optional<ActiveApplication> m_frontmost;
    std::optional<std::string> m_lastExternalApp;
    std::optional<int64_t> m_lastExternalPID;
    // Last: its thread posts to this object and ends before anything else goes.
    std::unique_ptr<ActiveApplicationMonitor> m_monitor;
};

} // namespace ondrix
