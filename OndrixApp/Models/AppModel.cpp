#include "OndrixApp/Models/AppModel.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "Platform/AutostartLoginItem.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <atomic>
#include <exception>
#include <utility>

namespace ondrix {

namespace {

const std::set<std::string> kComputerTool = {"computer"};

// A thread of `threads` that reads `channel` until it ends or the thread is stopped, and hands
// each value to `handle` on that thread, in order.
template <typename T>
void drain(ThreadOwner &threads, Channel<T> channel, std::function<void(T)> handle)
{
    threads.start(
        [channel = std::move(channel), handle = std::move(handle)](std::stop_token stop) mutable {
            try {
                while (std::optional<T> value = channel.next(stop))
                    handle(std::move(*value));
            } catch (...) {
                // A store that finishes its stream with an error ends the observer, as any end
                // does.
            }
        });
}

// Sets `field` and sends `changed` only when the value differs.
template <typename T, typename Signal>
void publish(AppModel *model, T &field, T value, Signal changed)
{
    if (field == value)
        return;
    field = std::move(value);
    (model->*changed)();
}

std::shared_ptr<LoginItem> programLoginItem()
{
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    return std::make_shared<AutostartLoginItem>(AppIdentity::kID, AppIdentity::kName, executable);
}

} // namespace

AppModel::AppModel(std::shared_ptr<OndrixEngine> engine, AppSettings settings,
                   std::shared_ptr<AgentSession> session, Services services, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_settings(std::move(settings)),
      m_ownTime(services.time ? nullptr : std::make_unique<QtGuiTime>()),
      m_time(services.time ? *services.time : *m_ownTime),
      m_hotkeys(services.hotkeys ? *services.hotkeys : HotkeyManager::shared()),
      m_notifier(services.notifier ? services.notifier : Notifier::shared()),
      m_approvals(services.approvals ? services.approvals : ApprovalCenter::shared()),
      m_loginItem(services.loginItem ? std::move(services.loginItem) : programLoginItem()),
      m_companion(std::make_unique<CompanionState>(m_time)),
      m_keyMonitors(services.keyMonitors ? std::move(services.keyMonitors)
                                         : EscapeMonitor::desktopMonitors()),
      m_insertText(services.insertText ? std::move(services.insertText)
                                       : [](const QString &text, bool restore) {
                                             // It logs a clipboard it could not keep itself.
                                             return TextInserter::insert(text, restore);
                                         })
{
    // Store updates keep their order: one worker, first in first out.
    m_storeQueue.setMaxThreadCount(1);

    m_chat = std::make_unique<ChatModel>(m_engine, std::move(session), *m_companion);
    m_chat->setApprovalCenter(m_approvals);
    m_dictation = services.dictation
                      ? std::make_unique<DictationController>(*m_companion, m_engine,
                                                              std::move(*services.dictation))
                      : std::make_unique<DictationController>(*m_companion, m_engine);
    m_dictation->setChat(m_chat.get());

    m_accounts = std::make_unique<IntegrationAccounts>(
        m_engine, services.openLink ? std::move(services.openLink) : browserLinkOpener(),
        services.connectionSleep ? std::move(services.connectionSleep) : realSleep());
    m_providers = std::make_unique<ProviderSetup>(
        m_engine,
        [this](std::function<void(AppSettings &)> mutation) {
            return updateSettings(std::move(mutation));
        },
        *m_accounts);
    m_memoryFacts = std::make_unique<MemoryFacts>(m_engine->memory(), m_storeQueue);
    // The features' state is the model's published state.
    connect(m_accounts.get(), &IntegrationAccounts::accountsChanged, this,
            &AppModel::connectionsChanged);
    connect(m_accounts.get(), &IntegrationAccounts::errorChanged, this,
            &AppModel::connectionsErrorChanged);
    connect(m_accounts.get(), &IntegrationAccounts::connectingToolkitChanged, this,
            &AppModel::connectingToolkitChanged);
    connect(m_providers.get(), &ProviderSetup::localModelsChanged, this,
            &AppModel::localModelsChanged);
    connect(m_providers.get(), &ProviderSetup::providerModelsChanged, this,
            &AppModel::providerModelsChanged);
    connect(m_providers.get(), &ProviderSetup::keysChanged, this, &AppModel::keysChanged);
    connect(m_memoryFacts.get(), &MemoryFacts::factsChanged, this, &AppModel::memoryChanged);

    const QPointer<AppModel> self(this);
    m_chat->setIsPanelVisible(
        [self] { return self && self->m_surfaces.ask && self->m_surfaces.ask->isShown(); });
    connect(AppEvents::shared(), &AppEvents::ondrixReregisterHotkeys, this,
            &AppModel::registerHotkeys);
}

AppModel::AppModel(std::shared_ptr<OndrixEngine> engine, AppSettings settings,
                   std::shared_ptr<AgentSession> session, QObject *parent)
    : AppModel(std::move(engine), std::move(settings), std::move(session), Services(), parent)
{}

AppModel::~AppModel()
{
    // The observers first: nothing more reaches the GUI thread for this model. Then the updates
    // already asked for are let finish, so none is lost.
    m_observers.stopAll();
    m_storeQueue.waitForDone();
}

ApprovalCenter *AppModel::approvals() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_approvals;
}

void AppModel::setSurfaces(AppSurfaces surfaces)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_surfaces = surfaces;
    // A companion handed over after start() moves from now on.
    if (m_started && m_surfaces.companion) {
        m_surfaces.companion->setFollowCursor(m_settings.followCursor);
        m_surfaces.companion->start();
    }
}

void AppModel::attach(SystemTools::Installed system)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_system = std::move(system);

    if (m_system->computer)
        m_system->computer->setOnAction(
            computerActionHandler(std::make_shared<WeakBox<AppModel>>(this)));

    const QPointer<AppModel> self(this);
    m_chat->setOnNewConversation([self] {
        if (!self)
            return;
        if (self->m_approvals)
            self->m_approvals->removeGrants(std::nullopt);
        if (!self->m_system || !self->m_system->bashPool)
            return;
        // Ending a shell waits for it to go: never on the GUI thread. Nothing waits for the end:
        // the pool ends its shells even when the model went meanwhile.
        std::shared_ptr<BashSessionPool> pool = self->m_system->bashPool;
        onWorkerThread(std::weak_ptr<BashSessionPool>(pool), [pool] {
            try {
                pool->close(ToolContext{});
            } catch (...) {
            }
        });
    });
    m_chat->setOnRunFinished([self] {
        if (self)
            self->endComputerControl();
    });
    m_chat->setOnGuideProgress([self](const std::string &step) {
        if (self)
            self->completeGuideStep(step);
    });
}

void AppModel::start()
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_started)
        return;
    m_started = true;

    if (m_surfaces.companion)
        m_surfaces.companion->setFollowCursor(m_settings.followCursor);
    m_companion->setVisible(m_settings.showCompanionWhenIdle);
    // The companion session is made with every tool.
    if (!m_settings.allowComputerControl)
        excludeComputerTool(true);
    if (m_surfaces.companion)
        m_surfaces.companion->start();
    observe();
    registerHotkeys();

    m_engine->scheduler()->start();
    refreshMemory();
    m_accounts->refreshIfKeyed();
    refreshLocalModels();
}

void AppModel::observe()
{
    // The observers' threads are joined before the model goes, so it is there whenever they
    // queue a call to it; a call still queued when it goes is dropped.
    AppModel *const model = this;

    // Tasks. Subscribed before the first read, so that no change falls between the two. A burst
    // of changes (a streaming task changes with every event) becomes one re-read, and the
    // re-reads that only carry answers and logs growing come at most a few times a second
    // (takeTaskChanges).
    const std::shared_ptr<BackgroundTaskManager> tasks = m_engine->tasks();
    Channel<TaskSnapshot> taskUpdates = tasks->updates();
    setTasks(tasks->all());
    auto rereadPending = std::make_shared<std::atomic<bool>>(false);
    drain<TaskSnapshot>(m_observers, std::move(taskUpdates),
                        [model, tasks, rereadPending](const TaskSnapshot &) {
                            if (rereadPending->exchange(true))
                                return;
                            postToGuiThread(model, [model, tasks, rereadPending] {
                                // Cleared before the read: a change after it asks for another
                                // one.
                                rereadPending->store(false);
                                model->takeTaskChanges(tasks->all());
                            });
                        });

    // Automations: the store gives its current list at once, then each changed one.
    drain<std::vector<Automation>>(
        m_observers, m_engine->automations()->changes(),
        [model](std::vector<Automation> automations) {
            postToGuiThread(model, [model, automations = std::move(automations)]() mutable {
                model->setAutomations(std::move(automations));
            });
        });

    // Settings: every saved change, nothing at subscription.
    drain<AppSettings>(m_observers, m_engine->settings()->changes(), [model](AppSettings changed) {
        postToGuiThread(
            model, [model, changed = std::move(changed)] { model->applySettingsChange(changed); });
    });

    // Completion notices need only the notifier: they are posted whether or not the model
    // is still there.
    const QPointer<Notifier> notifier = m_notifier;
    tasks->onCompletion([notifier](const TaskSnapshot &record) {
        if (!record)
            return;
        std::optional<CompletionNotice> notice = completionNotice(*record);
        if (!notice)
            return;
        postToGuiThread(QCoreApplication::instance(),
                        [notifier, notice = std::move(*notice), id = record->id] {
                            if (notifier)
                                notifier->post(notice.title, notice.body, id);
                        });
    });
}

std::optional<AppModel::CompletionNotice> AppModel::completionNotice(const TaskRecord &record)
{
    switch (record.status) {
    case TaskStatus::succeeded:
        return CompletionNotice{
            QStringLiteral("\u2713 ") + QString::fromStdString(record.title),
            QString::fromStdString(graphemePrefix(record.resultText, kNoticeResultCharacters))};
    case TaskStatus::failed:
        return CompletionNotice{QStringLiteral("\u26A0\uFE0E ") +
                                    QString::fromStdString(record.title),
                                QString::fromStdString(record.errorMessage.value_or("Failed"))};
    default:
        return std::nullopt;
    }
}

void AppModel::applySettingsChange(const AppSettings &changed)
{
    const AppSettings old = m_settings;
    setSettings(changed);

    if (changed.allowComputerControl != old.allowComputerControl)
        excludeComputerTool(!changed.allowComputerControl);
    if (m_surfaces.companion)
        m_surfaces.companion->setFollowCursor(changed.followCursor);
    m_companion->setVisible(changed.showCompanionWhenIdle);
    m_chat->applySettings(changed);
    if (changed.askHotkey != old.askHotkey || changed.dictateHotkey != old.dictateHotkey ||
        changed.lookHotkey != old.lookHotkey)
        registerHotkeys();
    // The manager raises a limit below one to one.
    if (changed.maxConcurrentTasks != old.maxConcurrentTasks)
        m_engine->tasks()->setMaxConcurrent(changed.maxConcurrentTasks);
    if (changed.launchAtLogin != old.launchAtLogin)
        setLaunchAtLogin(changed.launchAtLogin);
}

QFuture<void> AppModel::updateSettings(std::function<void(AppSettings &)> mutation)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::shared_ptr<SettingsStore> store = m_engine->settings();
    // The future is a promise's, not the queued task's: waiting for a task's own future lets Qt
    // take that task out of the queue and run it in the waiting thread, ahead of the updates
    // asked for before it.
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> future = done->future();
    done->start();
    m_storeQueue.start([store, mutation = std::move(mutation), done] {
        try {
            store->update(mutation);
        } catch (...) {
            // The stored value stays; so does the published one.
        }
        done->finish();
    });
    return future;
}

void AppModel::setLaunchAtLogin(bool enabled)
{
    try {
        m_loginItem->setEnabled(enabled);
    } catch (const std::exception &error) {
        // The setting keeps what the user chose; the companion says why it did not happen.
        m_companion->show(CompanionMode::error(),
                          QStringLiteral("Couldn't change launch at login: ") +
                              QString::fromStdString(error.what()),
                          kLaunchAtLoginErrorSeconds);
    }
}

void AppModel::excludeComputerTool(bool excluded)
{
    m_chat->session()->setExcludedTools(excluded ? kComputerTool : std::set<std::string>());
}

void AppModel::hideAskPanel()
{
    if (m_surfaces.ask)
        m_surfaces.ask->dismiss();
}

// ---- Published state ----

void AppModel::setSettings(AppSettings settings)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_settings == settings)
        return;
    // Whether the selected model can be used is read again with its keys, which another program
    // may have changed meanwhile.
    const bool readKeys = settings.model != m_settings.model ||
                          settings.customProviderBaseURL != m_settings.customProviderBaseURL;
    m_settings = std::move(settings);
    if (readKeys)
        m_providers->refreshKeys();
    emit settingsChanged(m_settings);
}

void AppModel::loadStoredLists()
{
    ONDRIX_ASSERT_GUI_THREAD();
    setTasks(m_engine->tasks()->all());
    setAutomations(m_engine->automations()->all());
}

void AppModel::setTasks(std::vector<TaskSnapshot> tasks)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // Whatever is published now supersedes a re-read held back.
    m_heldTaskReread.cancel();
    m_heldTaskReread = {};
    m_tasksPublishedAt = m_streamTime.now();
    publish(this, m_tasks, std::move(tasks), &AppModel::tasksChanged);
}

namespace {

// Whether `fresh` differs from `published` only within tasks that run on: the same tasks in the
// same order, each in the same state (what changes is their answer, log and usage).
bool onlyRunsGoOn(const std::vector<TaskSnapshot> &published,
                  const std::vector<TaskSnapshot> &fresh)
{
    if (published.size() != fresh.size())
        return false;
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (published[i] == fresh[i])
            continue;
        if (!published[i] || !fresh[i] || published[i]->id != fresh[i]->id ||
            published[i]->status != fresh[i]->status || isFinished(fresh[i]->status))
            return false;
    }
    return true;
}

} // namespace

void AppModel::takeTaskChanges(std::vector<TaskSnapshot> fresh)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // A task that streams a long answer changes with every piece, and everything that shows the
    // tasks draws again with each change: those changes are shown at most every
    // kTaskStreamSeconds, the last of them included, while a task that comes, goes or changes
    // its state is shown at once.
    const double since = m_streamTime.now() - m_tasksPublishedAt;
    if (!onlyRunsGoOn(m_tasks, fresh) || since >= kTaskStreamSeconds) {
        setTasks(std::move(fresh));
        return;
    }
    if (m_heldTaskReread)
        return;
    m_heldTaskReread = m_streamTime.runAfter(kTaskStreamSeconds - since, [this] {
        m_heldTaskReread = {};
        setTasks(m_engine->tasks()->all());
    });
}

void AppModel::setAutomations(std::vector<Automation> automations)
{
    ONDRIX_ASSERT_GUI_THREAD();
    publish(this, m_automations, std::move(automations), &AppModel::automationsChanged);
}

void AppModel::setSettingsTab(SettingsTab tab)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_settingsTab == tab)
        return;
    m_settingsTab = tab;
    emit settingsTabChanged(tab);
}

void AppModel::setSelectedTaskID(std::optional<UUID> id)
{
    ONDRIX_ASSERT_GUI_THREAD();
    publish(this, m_selectedTaskID, std::move(id), &AppModel::selectedTaskIDChanged);
}

void AppModel::setSelectedAutomationID(std::optional<UUID> id)
{
    ONDRIX_ASSERT_GUI_THREAD();
    publish(this, m_selectedAutomationID, std::move(id), &AppModel::selectedAutomationIDChanged);
}

void AppModel::setHotkeyWarning(std::optional<std::string> warning)
{
    ONDRIX_ASSERT_GUI_THREAD();
    publish(this, m_hotkeyWarning, std::move(warning), &AppModel::hotkeyWarningChanged);
}

void AppModel::setControllingComputer(bool controlling)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (m_isControllingComputer == controlling)
        return;
    m_isControllingComputer = controlling;
    emit isControllingComputerChanged(controlling);
}

} // namespace ondrix
