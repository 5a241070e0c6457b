#include "OndrixApp/AppDelegate.h"

#include "OndrixApp/Companion/PointerController.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/AppTools.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixApp/Symbol.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixSystem/SystemTools.h"
#include "Platform/SystemCredentials.h"
#include "Platform/X11/X11RunningApplications.h"

#include <QAction>
#include <QApplication>
#include <QCoroFuture>
#include <QCursor>
#include <QFuture>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <exception>
#include <string>

namespace ondrix {

namespace {

// The few lines the program writes to its console, each at once.
void consoleLine(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

std::string contextPreamble(std::stop_token stop)
{
    return AppTools::contextPreamble(stop);
}

// The engine with its data folder and secrets: reads the data folder, and may wait for the
// keyring's bus. A worker's job.
std::shared_ptr<OndrixEngine> buildEngine()
{
    const AppPaths paths;
    std::shared_ptr<SecretStore> secrets =
        AppSecrets::make(paths, AppIdentity::kID, makeSystemCredentialBackend());
    return std::make_shared<OndrixEngine>(
        AppPaths(), std::move(secrets), std::nullopt, std::make_shared<URLSessionTransport>(),
        std::make_shared<UIApprover>(), OndrixEngine::LinkOpener(), &contextPreamble);
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The model's chat holds the engine's companion session, which must go before the engine.
    m_model.reset();
    m_engine.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    consoleLine("Ondrix: launching");
    FrontmostTracker::shared()->start();
    Notifier::shared()->setUp();
    setUpStatusItem(false);
    bootstrap();
}

QCoro::Task<> AppDelegate::bootstrap()
{
    const QPointer<AppDelegate> self(this);

    QFuture<std::shared_ptr<OndrixEngine>> building = QtConcurrent::run([] {
        try {
            return buildEngine();
        } catch (const std::exception &error) {
            consoleLine(std::string("Ondrix: cannot start: ") + error.what());
        } catch (...) {
            consoleLine("Ondrix: cannot start.");
        }
        return std::shared_ptr<OndrixEngine>();
    });
    std::shared_ptr<OndrixEngine> engine = co_await building;
    if (!self)
        co_return;
    if (!engine) {
        QCoreApplication::exit(1);
        co_return;
    }
    m_engine = engine;
    consoleLine("Ondrix: engine ready");

    const AppSettings settings = engine->settings()->current();
    std::shared_ptr<AgentSession> session = engine->makeCompanionSession(&contextPreamble);
    auto model = std::make_unique<AppModel>(engine, settings, std::move(session));

    engine->registry()->registerTools(AppTools::make(&model->pointer()));
    const std::shared_ptr<X11Desktop> desktop = sharedDesktop();
    model->attach(SystemTools::install(
        *engine, SystemTools::Desktop{desktop, desktop, std::make_shared<X11RunningApplications>()},
        true));
    m_model = std::move(model);

    ApprovalCenter::shared()->setTasks(engine->tasks());

    m_model->start();
    consoleLine("Ondrix: started");
}

void AppDelegate::setUpStatusItem(bool ready)
{
    // Without a system tray on the desktop there is no status item; the program runs without.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_statusItem) {
        m_statusItem = std::make_unique<QSystemTrayIcon>(
            Symbol::icon(QStringLiteral("circle.hexagongrid.circle")));
        // A click opens the menu, as a status item's does; the context menu opens on its own.
        connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger && m_statusMenu)
                        m_statusMenu->popup(QCursor::pos());
                });
    }

    auto menu = std::make_unique<QMenu>();
    (void)ready; // the ready form comes with the status menu's commands
    QAction *starting = menu->addAction(QStringLiteral("Starting Ondrix\u2026"));
    starting->setEnabled(false);
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("Quit Ondrix"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    m_statusItem->setContextMenu(menu.get());
    m_statusMenu = std::move(menu);
    m_statusItem->show();
}

} // namespace ondrix
