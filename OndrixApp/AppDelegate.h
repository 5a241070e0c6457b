#pragma once
// The program's spine: it launches the assistant (the console line, the front-app tracker, the
// notifications, the status item in its starting form) and then builds everything else in one
// bootstrap on the GUI thread: the data folder and secret store, the engine, the companion
// session, the application model, the agent's app-side and desktop tools. The bootstrap's slow
// steps (the keyring's connection, the engine's reading of the data folder) run on a worker.
// GUI thread only; made once by the program's entry point and kept until the event loop ends.

#include "OndrixCore/OndrixEngine.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace ondrix {

class AppModel;

class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    AppDelegate();
    // Lets go of the model before the engine it reads.
    ~AppDelegate() override;

    // The launch sequence. Returns before the bootstrap has finished.
    void applicationDidFinishLaunching();

    // The application model once the bootstrap has built and attached it; null before.
    AppModel *model() const { return m_model.get(); }
    // The status item; null until launched and while the desktop has no system tray.
    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }

private:
    QCoro::Task<> bootstrap();
    // Shows the status item (made the first time) with its menu.
    void setUpStatusItem(bool ready);

    std::shared_ptr<OndrixEngine> m_engine;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<QMenu> m_statusMenu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};

} // namespace ondrix
