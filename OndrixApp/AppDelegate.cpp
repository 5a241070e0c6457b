#include "OndrixApp/AppDelegate.h"

#include "OndrixApp/AppTools.h"
#include "OndrixApp/AppViews.h"
#include "OndrixApp/Diagnostics/LiveCheck.h"
#include "OndrixApp/Diagnostics/SelfTest.h"
#include "OndrixApp/Diagnostics/Snapshots.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/AnalyzerDictationEngine.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/DictationOutput.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/LinkOpener.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "OndrixApp/Services/SingleInstance.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixApp/Services/URLHandler.h"
#include "OndrixApp/Services/URLSchemeRegistration.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixApp/Views/Menus/StatusItem.h"
#include "OndrixApp/Views/Menus/StatusMenuState.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Views/TaskConfirmation.h"
#include "OndrixApp/Windows/BackgroundApprovalsWindow.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/AppSecrets.h"
#include "OndrixSystem/SystemTools.h"
#include "Platform/SystemCredentials.h"
#include "Platform/X11/X11RunningApplications.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <filesystem>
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
        std::make_shared<UIApprover>(), browserLinkOpener(), &contextPreamble);
}

// The desktop sends ondrix:// links to this executable. Files and a child program: a worker's
// job, whose failure only costs the links.
void registerScheme()
{
    std::error_code failed;
    const std::filesystem::path executable =
        std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) {
        consoleLine("Ondrix: cannot register the ondrix:// links: " + failed.message());
        return;
    }
    if (const std::optional<std::string> error = URLSchemeRegistration::registerScheme(
            {executable, URLSchemeRegistration::defaultDataHome()}))
        consoleLine(*error);
}

// What the links of the ondrix:// scheme act on: the application model.
class ModelLinks final : public URLHandler::Target
{
public:
    explicit ModelLinks(AppModel &model) : m_model(model) {}

    // The panel waits for the user's click: Return typed for the application in front must not
    // send what the link put into its box.
    void showAsk(bool withScreen) override { m_model.showAsk(withScreen, false); }

    void send(const std::string &text) override
    {
        m_model.chat().send(QString::fromStdString(text));
    }

    void setInput(const std::string &text) override
    {
        m_model.chat().setInput(QString::fromStdString(text));
    }

    bool confirmTask(const std::string &informativeText) override
    {
        TaskConfirmation alert(QString::fromStdString(informativeText));
        return alert.ask();
    }

    void startTask(const std::string &title, const std::string &prompt) override
    {
        // After the handler has returned, as its own step of the GUI thread; the task manager
        // takes it on a worker.
        const QPointer<AppModel> model(&m_model);
        QTimer::singleShot(0, &m_model, [model, title, prompt] {
            if (model)
                model->startTask(title, prompt, TaskOrigin::user());
        });
    }

    void toggleDictation() override { m_model.toggleDictation(false); }

    // Raised, but the keyboard stays with the application the user types in.
    void showHome() override { m_model.showHome(false); }

    void notify(const std::string &notice) override
    {
        consoleLine(notice);
        Notifier::shared()->post(QString::fromLatin1(AppIdentity::kName),
                                 QString::fromStdString(notice));
    }

private:
    AppModel &m_model;
};

} // namespace

AppDelegate::AppDelegate(QStringList arguments, LaunchMode mode)
    : m_arguments(std::move(arguments)), m_mode(std::move(mode))
{}

AppDelegate::~AppDelegate()
{
    // The window shows the centre's requests, whose tasks the engine runs.
    m_approvalWindow.reset();
    // The views show the model; the model's chat holds the engine's companion session, which
    // must go before the engine.
    m_views.reset();
    m_model.reset();
    m_engine.reset();
}

bool AppDelegate::applicationDidFinishLaunching()
{
    consoleLine("Ondrix: launching");

    // One instance per user, unless a diagnostic mode asks for a second one.
    if (!m_mode.allowsSecondInstance) {
        m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultFolder());
        switch (m_instance->claim(SingleInstance::messageFor(m_arguments))) {
        case SingleInstance::Outcome::handedOver:
            return false;
        case SingleInstance::Outcome::unguarded:
            consoleLine("Ondrix: cannot tell whether Ondrix runs already: " +
                        m_instance->path().toStdString() + " is not private");
            m_instance.reset();
            break;
        case SingleInstance::Outcome::primary:
            connect(m_instance.get(), &SingleInstance::messageReceived, this,
                    &AppDelegate::received);
            break;
        }
    }

    MainMenu::install();
    // The snapshots draw off screen and need no desktop to follow.
    if (m_mode.kind != LaunchMode::Kind::snapshots)
        FrontmostTracker::shared()->start();
    Notifier::shared()->setUp();
    // A diagnostic mode may run a copy of the program other than the one the user installed:
    // the desktop's entry and the ondrix:// handler keep pointing at theirs.
    if (m_mode.kind == LaunchMode::Kind::normal)
        onWorkerThread(this, [] { registerScheme(); });
    // What a self-test killed part way left behind; the self-test clears it itself, first.
    if (m_mode.kind != LaunchMode::Kind::selfTest)
        onWorkerThread(this, [] { SelfTest::removeLeftovers(); });
    setUpStatusItem(false);
    bootstrap();
    return true;
}

QCoro::Task<> AppDelegate::bootstrap()
{
    const QPointer<AppDelegate> self(this);

    // The self-test, before any engine: it builds its own over a folder of its own.
    if (m_mode.kind == LaunchMode::Kind::selfTest) {
        QCoro::Task<> selfTest = SelfTest::run(m_mode.path);
        co_await selfTest;
        QCoreApplication::exit(0);
        co_return;
    }

    // The dictation test, before anything is built.
    if (m_mode.kind == LaunchMode::Kind::dictationTest) {
        co_await runDictationTest();
        co_return;
    }

    QCoro::Task<std::shared_ptr<OndrixEngine>> building = onWorkerThread(this, [] {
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
    if (!engine) {
        QCoreApplication::exit(1);
        co_return;
    }
    m_engine = engine;
    consoleLine("Ondrix: engine ready");

    const AppSettings settings = engine->settings()->current();
    std::shared_ptr<AgentSession> session = engine->makeCompanionSession(&contextPreamble);
    auto model = std::make_unique<AppModel>(engine, settings, std::move(session));

    auto views = std::make_unique<AppViews>(*model);
    engine->registry()->registerTools(AppTools::make(&views->pointer()));
    const std::shared_ptr<X11Desktop> desktop = sharedDesktop();
    model->attach(SystemTools::install(
        *engine, SystemTools::Desktop{desktop, desktop, std::make_shared<X11RunningApplications>()},
        true));
    m_model = std::move(model);
    m_views = std::move(views);

    // From here on the status menu opens in its ready form and links are handled. It follows
    // the state it shows while it is closed too (some trays show a copy of it).
    const auto refreshMenu = [this] {
        if (m_statusItem)
            m_statusItem->refresh();
    };
    connect(m_model.get(), &AppModel::settingsChanged, this, refreshMenu);
    connect(m_model.get(), &AppModel::tasksChanged, this, refreshMenu);
    connect(m_model.get(), &AppModel::hotkeyWarningChanged, this, refreshMenu);
    connect(m_model.get(), &AppModel::keysChanged, this, refreshMenu);
    connect(&m_model->companion(), &CompanionState::canCancelDictationChanged, this, refreshMenu);
    connect(&m_model->dictation(), &DictationController::isActiveChanged, this, refreshMenu);
    connect(ApprovalCenter::shared(), &ApprovalCenter::pendingChanged, this, refreshMenu);
    refreshMenu();

    ApprovalCenter *approvals = ApprovalCenter::shared();
    approvals->setTasks(engine->tasks());
    approvals->setOnBackgroundRequest([self](const ApprovalRequest &request) {
        BackgroundApprovalsWindow::postNotification(*Notifier::shared(), request);
        // Nobody asked for it now: the user may be typing elsewhere.
        if (self)
            self->showApprovalWindow(false);
    });
    Notifier *notifier = Notifier::shared();
    const QPointer<AppModel> weakModel(m_model.get());
    notifier->setOnOpenTask([weakModel](const UUID &taskID) {
        if (weakModel)
            weakModel->showTasks(taskID);
    });
    notifier->setOnOpenApprovals([self] {
        if (self)
            self->showApprovalWindow(true);
    });

    // The live check, in place of the start: it reports every check into its file and quits.
    if (m_mode.kind == LaunchMode::Kind::liveCheck) {
        QCoro::Task<> checking = LiveCheck::run(engine, *m_model, m_mode.path,
                                                LiveCheck::desktopDevices(m_views->pointer()));
        co_await checking;
        QCoro::Task<> lingering = QCoro::sleepFor(std::chrono::seconds(2));
        co_await lingering;
        QCoreApplication::exit(0);
        co_return;
    }

    // The snapshots, in place of the start: the model as loaded, with the stored tasks and
    // automations but none of the observers, shortcuts or scheduler that start() adds.
    if (m_mode.kind == LaunchMode::Kind::snapshots) {
        try {
            m_model->loadStoredLists();
        } catch (const std::exception &error) {
            consoleLine(std::string("Ondrix: cannot read the stored tasks: ") + error.what());
        }
        QCoro::Task<> rendering = Snapshots::render(*m_model, m_mode.path);
        co_await rendering;
        QCoreApplication::exit(0);
        co_return;
    }

    m_model->start();
    setUpStatusItem(true);
    consoleLine("Ondrix: started");
    m_model->showHome();
}

QCoro::Task<> AppDelegate::runDictationTest()
{
    std::string text;
    try {
        const QString transcript = co_await AnalyzerDictationEngine::transcribe(
            QString::fromStdString(m_mode.path), QStringLiteral("en-US"));
        text = transcript.toStdString();
    } catch (const std::exception &error) {
        text = std::string("ERROR: ") + error.what();
    } catch (...) {
        text = "ERROR: The dictation test failed.";
    }
    // A failure to write is no failure of the test's own.
    writeDictationOutput(m_mode.dictationOut, text);
    QCoreApplication::exit(0);
}

void AppDelegate::setUpStatusItem(bool ready)
{
    if (!m_statusItem) {
        m_statusItem = std::make_unique<StatusItem>(
            Symbol::icon(QStringLiteral("circle.hexagongrid.circle")),
            [this] { return menuState(); },
            [this](StatusMenu::Command command) { perform(command); });
    }
    m_statusItem->setUp(ready);
}

StatusMenu::State AppDelegate::menuState() const
{
    return m_model ? statusMenuState(*m_model) : StatusMenu::State{};
}

void AppDelegate::perform(StatusMenu::Command command)
{
    using Command = StatusMenu::Command;
    if (command == Command::quit) {
        QCoreApplication::quit();
        return;
    }
    if (!m_model)
        return;
    switch (command) {
    case Command::none:
    case Command::quit:
        break;
    case Command::connectModel:
        m_model->showSettings(SettingsTab::account);
        break;
    case Command::home:
        m_model->showHome();
        break;
    case Command::ask:
        m_model->showAsk(false);
        break;
    case Command::look:
        m_model->showAsk(true);
        break;
    case Command::toggleDictation:
        // Logs the step, marks the guide's "dictate" done and toggles into the front app.
        m_model->toggleDictation(false);
        break;
    case Command::cancelDictation:
        m_model->dictation().cancel();
        break;
    case Command::tasks:
        m_model->showTasks();
        break;
    case Command::automations:
        m_model->showAutomations();
        break;
    case Command::settings:
        m_model->showSettings();
        break;
    case Command::welcomeGuide:
        m_model->showOnboarding();
        break;
    case Command::toggleFollowCursor:
        m_model->updateSettings(
            [](AppSettings &settings) { settings.followCursor = !settings.followCursor; });
        break;
    case Command::toggleShowCompanion:
        m_model->updateSettings([](AppSettings &settings) {
            settings.showCompanionWhenIdle = !settings.showCompanionWhenIdle;
        });
        break;
    case Command::approvals:
        showApprovalWindow(true);
        break;
    }
}

void AppDelegate::received(const QString &message)
{
    if (message == QLatin1String(SingleInstance::kReopen))
        applicationShouldHandleReopen();
    else
        openURLs({message.toStdString()});
}

void AppDelegate::applicationShouldHandleReopen()
{
    // Before the bootstrap has made the model there is nothing to show yet.
    if (m_model)
        m_model->showHome();
}

void AppDelegate::openURLs(const std::vector<std::string> &urls)
{
    if (!m_model)
        return;
    ModelLinks links(*m_model);
    URLHandler::handle(urls, &links, URLHandler::autorunAllowed());
}

void AppDelegate::showApprovalWindow(bool takeFocus)
{
    if (!m_approvalWindow)
        m_approvalWindow = std::make_unique<BackgroundApprovalsWindow>(*ApprovalCenter::shared());
    m_approvalWindow->present(takeFocus);
}

} // namespace ondrix
