#pragma once
// The hub of the interface: the one object that owns the companion's state, the chat and
// dictation, holds the state that the panel, the windows and the status menu show (each published
// property has a getter and a change signal sent after the value changed, and only when it did;
// only what the user chooses in the windows has a public setter), keeps the engine's tasks,
// automations and settings in view, and offers the commands those surfaces call. The program makes
// exactly one after the engine exists, hands it the surfaces it shows itself on (setSurfaces(),
// built by the program above the model: the ask panel, the companion's motion, the windows),
// attaches the desktop tools (attach()) and starts it (start()); it lives until the process ends.
//
// GUI thread only. Work on the engine that can wait runs on workers: store updates on one serial
// worker, so they keep the order in which they were asked for. Each store's change stream is
// read by a thread of the model's own that hands every value to the GUI thread, where it is
// applied while the model still exists; those threads stop with the model.
//
// Members of later features keep to their own sections below and their own .cpp files
// (AppModel<Feature>.cpp); the hooks this file calls into are marked where they are declared.

#include "OndrixApp/Models/AppSurfaces.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Models/IntegrationAccounts.h"
#include "OndrixApp/Models/MemoryFacts.h"
#include "OndrixApp/Models/ProviderSetup.h"
#include "OndrixApp/Models/SettingsTab.h"
#include "OndrixApp/Services/EscapeMonitor.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Services/LinkOpener.h"
#include "OndrixApp/Services/WeakBox.h"
#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Agent/MemoryItem.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Integrations/ComposioConnectedAccount.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"
#include "OndrixCore/Tasks/TaskRecord.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/SystemTools.h"
#include "Platform/LoginItem.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ondrix {

namespace test {
struct ModelAccess;
}

class ApprovalCenter;
class ChatModel;
class CompanionState;
class GuiTime;
class HotkeyManager;
class MemoryStore;
class Notifier;

class AppModel final : public QObject
{
    Q_OBJECT

public:
    // The application's services the model works through. Each one left empty is the
    // program's own; tests give theirs. None is owned except the login item; each must outlive
    // the model.
    struct Services
    {
        GuiTime *time = nullptr;              // the companion's clock; real time when null
        HotkeyManager *hotkeys = nullptr;     // HotkeyManager::shared() when null
        Notifier *notifier = nullptr;         // Notifier::shared() when null
        ApprovalCenter *approvals = nullptr;  // ApprovalCenter::shared() when null
        std::shared_ptr<LoginItem> loginItem; // this executable's autostart entry when null
        // What dictation uses of the system; the desktop's when none.
        std::optional<DictationController::Dependencies> dictation;
        // Opens the sign-in pages of app connections; browserLinkOpener() when empty.
        LinkOpener openLink;
        // Sleeps between polls of a new app connection; real time when empty.
        SleepFunction connectionSleep;
        // Makes the desktop key monitors that catch Escape; the X11 desktop's when empty.
        EscapeMonitor::MonitorFactory keyMonitors;
        // Pastes a text into the front application (see TextInserter::insert); false when the
        // paste could not be sent. TextInserter::insert when empty.
        std::function<bool(const QString &text, bool restoreClipboard)> insertText;
    };

    // A finished task's notification: its title and body.
    struct CompletionNotice
    {
        QString title;
        QString body;

        friend bool operator==(const CompletionNotice &, const CompletionNotice &) = default;
    };

    // Bodies of completion notices keep this many characters of the task's answer.
    static constexpr size_t kNoticeResultCharacters = 200;
    // How long the companion shows that launch at login could not be changed, in seconds.
    static constexpr double kLaunchAtLoginErrorSeconds = 5;
    // The shortest time between two publications of tasks() that only carry running tasks
    // going on (a streamed answer growing), in seconds: drawn a few times a second, whatever
    // the rate of its pieces.
    static constexpr double kTaskStreamSeconds = 0.25;

    // Builds the companion's state, the chat over `session` (the engine's companion session) and
    // dictation into that chat, publishes `settings` as given, and listens for
    // ondrixReregisterHotkeys. Starts nothing.
    AppModel(std::shared_ptr<OndrixEngine> engine, AppSettings settings,
             std::shared_ptr<AgentSession> session, Services services, QObject *parent = nullptr);
    // The same with the program's own services.
    AppModel(std::shared_ptr<OndrixEngine> engine, AppSettings settings,
             std::shared_ptr<AgentSession> session, QObject *parent = nullptr);
    // Stops the store observers and waits for the store updates already asked for.
    ~AppModel() override;

    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;

    // The surfaces the model shows itself on; each must outlive the model or be taken back by a
    // second call (with empty ones) before it goes.
    void setSurfaces(AppSurfaces surfaces);

    // Keeps the desktop tools the installer returned: their computer controller reports its
    // actions to the model, and a new conversation closes the companion's shell and forgets
    // what was allowed for it. A second call replaces the first.
    void attach(SystemTools::Installed system);

    // Starts following the pointer, observing the stores, the global shortcuts, the automation
    // scheduler and the first refreshes. Call once, after attach().
    void start();

    // Changes the stored settings with `mutation` (which runs on a worker) and returns at once.
    // The published settings change only when the store announces the saved value; a failed
    // save is dropped and the published settings stay as they were. The future finishes once
    // the save was tried, after every update asked for before it.
    QFuture<void> updateSettings(std::function<void(AppSettings &)> mutation);

    // The notice of a finished task: "✓ " and the title with the first 200 characters of the
    // answer, or "⚠︎ " and the title with the error ("Failed" without one); none for a
    // cancelled or unfinished task.
    static std::optional<CompletionNotice> completionNotice(const TaskRecord &record);

    // ---- The objects the model owns ----
    // The engine stays the model's: the windows reach its stores through the commands below.

    CompanionState &companion() const { return *m_companion; }
    ChatModel &chat() const { return *m_chat; }
    DictationController &dictation() const { return *m_dictation; }
    // The clock of the companion and of the model's delays.
    GuiTime &time() const { return m_time; }
    // The approvals centre the chat asks; null once it went.
    ApprovalCenter *approvals() const;
    // The desktop tools, once attached.
    const std::optional<SystemTools::Installed> &system() const { return m_system; }

    // ---- Published state ----
    // Each is the model's own: it changes with the stores, the services and the model's commands.
    // The selections and the settings pane are the user's, so the windows set them.

    // The model's copy of the stored settings.
    const AppSettings &settings() const { return m_settings; }
    // Background tasks, newest first. A task that comes, goes or changes its state is published
    // at once; the answers and logs of running tasks at most every kTaskStreamSeconds.
    const std::vector<TaskSnapshot> &tasks() const { return m_tasks; }
    // The saved automations, in stored order.
    const std::vector<Automation> &automations() const { return m_automations; }
    // Reads the stored tasks and automations from the engine and publishes them, as the
    // observers that start() adds would; for a model that is not started. Throws what the
    // stores throw, with what was read before published.
    void loadStoredLists();
    // The user's active app-integration accounts.
    const std::vector<ComposioConnectedAccount> &connections() const
    {
        return m_accounts->accounts();
    }
    // The last app-integration error.
    const std::optional<std::string> &connectionsError() const { return m_accounts->error(); }
    // The toolkit whose connection is under way.
    const std::optional<std::string> &connectingToolkit() const
    {
        return m_accounts->connectingToolkit();
    }
    // Remembered facts, newest first.
    const std::vector<MemoryItem> &memory() const { return m_memoryFacts->facts(); }
    // The pane the settings window shows.
    SettingsTab settingsTab() const { return m_settingsTab; }
    void setSettingsTab(SettingsTab tab);
    // The task selected in the background tasks window.
    const std::optional<UUID> &selectedTaskID() const { return m_selectedTaskID; }
    void setSelectedTaskID(std::optional<UUID> id);
    // The automation selected in the automations window.
    const std::optional<UUID> &selectedAutomationID() const { return m_selectedAutomationID; }
    void setSelectedAutomationID(std::optional<UUID> id);
    // Why some global shortcuts could not be registered; none when all were.
    const std::optional<std::string> &hotkeyWarning() const { return m_hotkeyWarning; }
    // The models installed on the local model server.
    const std::vector<ModelInfo> &localModels() const { return m_providers->localModels(); }
    // The model lists fetched from chat-completions providers, by provider id.
    const std::map<std::string, std::vector<ModelInfo>> &providerModels() const
    {
        return m_providers->providerModels();
    }
    // The agent drives the pointer or the keyboard.
    bool isControllingComputer() const { return m_isControllingComputer; }

    // ---- Ask panel control (AppModelPanel.cpp) ----

    // How long after handing a text to the front application it is pasted, and how long the
    // companion then says that it was only copied, in seconds.
    static constexpr double kInsertDelaySeconds = 0.3;
    static constexpr double kInsertCopiedSeconds = 4;

    // Logs "showAsk screen=…", arms the next message's screenshot when `withScreen` (an unset
    // flag leaves it as it was), places the panel beside the pointer, shows it (activated when
    // `takeFocus`; otherwise the application in front keeps the keyboard until the user clicks
    // the panel or presses the ask shortcut) and sends AppEvents::ondrixFocusInput.
    void showAsk(bool withScreen, bool takeFocus = true);
    // The ask shortcut: logs "hotkey ask visible=…"; hides the panel when it is visible and
    // active, else showAsk(false).
    void toggleAsk();
    // showAsk(withScreen), then sends `text` through the chat when `send` and the selected model
    // is usable (local, or its provider's key is stored); otherwise only puts `text` into the
    // chat's input. The key is read on a worker: the send or the prefill follows shortly after.
    void tryRequest(const QString &text, bool withScreen, bool send);
    // Logs "toggleDictation chat=…", marks the "dictate" step done and starts or stops dictation
    // into the panel's input (`intoChat`) or into the application in front.
    void toggleDictation(bool intoChat);
    // Enlarges a visible compact panel once the conversation has items, keeping its top edge.
    void growAskPanelIfNeeded();
    // Hides the panel, brings back the application that was in front before ours and, after
    // kInsertDelaySeconds, pastes `text` there; when the paste cannot be sent the text stays on
    // the clipboard and the companion says so for kInsertCopiedSeconds.
    void insertIntoFrontmostApp(const QString &text);
    // The panel lost the keyboard focus: hides it unless a turn runs, a foreground approval
    // waits or dictation is active.
    void askPanelResignedKey();

    // ---- Application windows (AppModelWindows.cpp) ----

    // Each shows its window (making it on first use) and hides the ask panel: "home" ("Ondrix",
    // 760 × 640), "settings" ("Ondrix Settings", 720 × 540, on `tab` when given), "automations"
    // ("Automations", 900 × 620, selecting `select` when given), "tasks" ("Background Tasks",
    // 860 × 560, selecting `select` when given) and "onboarding" ("Welcome to Ondrix", 620 × 560,
    // fixed).
    // showHome(false) raises the home window without taking the keyboard from the application
    // in front: for a request that came from another program (a link).
    void showHome(bool takeFocus = true);
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    void showAutomations(std::optional<UUID> select = std::nullopt);
    void showTasks(std::optional<UUID> select = std::nullopt);
    void showOnboarding();
    // Closes (hides) the window of `id`; nothing when it was never shown.
    void closeWindow(const std::string &id);

    // ---- Hot keys and computer control (AppModelHotkeys.cpp) ----

    // Unregisters every global shortcut, then registers the ask, dictate and look shortcuts of
    // the settings, in that order, each with its command, except keys an earlier of them already
    // has; sets hotkeyWarning() to the warning naming the refused ones and the keys two actions
    // share, or to none.
    void registerHotkeys();
    // How long the companion shows a computer action, in seconds.
    static constexpr double kComputerActionSeconds = 2;
    // How long the companion says "Stopped" after the user's Escape, in seconds.
    static constexpr double kStoppedSeconds = 2;

    // ---- Background tasks (AppModelTasks.cpp) ----
    // Each returns at once; the task manager's calls run on a worker. The manager announces no
    // change when it deletes records, so a delete and a clear read tasks() again afterwards.

    // Starts a background task with the background configuration of the settings as they are
    // now, `title` (used as given), `prompt` and `origin`, and nothing done before it starts: no
    // pre-approval, whatever the origin. Once the manager has it, tasks() is read again and the
    // new task selected; then `guideStep`, when given, is marked done.
    void startTask(std::string title, std::string prompt, TaskOrigin origin,
                   std::optional<std::string> guideStep = std::nullopt);
    // Refuses every approval the task waits for, at once, and then cancels the task.
    void cancelTask(const UUID &taskID);
    // How a deletion ended, on the GUI thread: nullopt once tasks.json no longer holds what was
    // deleted, else why the manager could not save it (the tasks are then listed as they were).
    using TaskDeletionOutcome = std::function<void(const std::optional<std::string> &failure)>;
    // Deletes the task (the manager cancels it first when it runs), then reads tasks() again.
    void removeTask(const UUID &taskID, TaskDeletionOutcome outcome = {});
    // Deletes every finished task, then reads tasks() again.
    void clearFinishedTasks(TaskDeletionOutcome outcome = {});

    // ---- Automations (AppModelAutomations.cpp) ----
    // Each runs on the store queue, after the store updates asked for before it, and publishes
    // the stored list afterwards. The coroutines resume on the GUI thread with what the store
    // answered, or rethrow there what it threw; the others drop a failure, and the list then
    // shows what the store holds.

    // Stores `edited` over its stored record, keeping the runs recorded since the copy was
    // taken; returns the stored record.
    QCoro::Task<Automation> saveAutomation(Automation edited, Date now);
    // Runs `automation` on demand with `values` as a background task, which marks its run;
    // returns the new task's record. Throws the render failure (a required input without a
    // value, above all).
    QCoro::Task<TaskSnapshot> runAutomation(Automation automation,
                                            std::map<std::string, std::string> values);
    // Adds `draft` (or replaces the record of its id).
    void addAutomation(Automation draft, Date now);
    // Deletes the automation of `id`.
    void removeAutomation(const UUID &id);
    // Whether an Anthropic key is stored, read on a worker (the keyring can keep a caller
    // waiting). Unwinds with OwnerGone when the model went meanwhile.
    QCoro::Task<bool> hasAnthropicKey();

    // ---- Guide progress and memory (AppModelGuide.cpp; the facts in MemoryFacts) ----
    // The feature model itself, for the windows that show and change the facts.
    MemoryFacts &memoryFacts() const { return *m_memoryFacts; }

    // Marks a getting-started step as done: a settings update inserting `step`, unless the
    // published settings already hold it.
    void completeGuideStep(const std::string &step);
    // Reloads the remembered facts and publishes them newest first. Returns at once.
    void refreshMemory();
    // Stores a fact, then refreshes; a failure is dropped. Returns at once.
    void remember(const std::string &fact);
    // Deletes a fact, then refreshes; a failure is dropped. Returns at once.
    void forget(const MemoryItem &item);
    // Appends `message` to the developer event log (EventLog). Any thread; never fails.
    static void devLog(std::string_view message);

    // ---- App-integration connections (IntegrationAccounts) ----
    // The feature model itself, for the windows that bind to more of it than the above.
    IntegrationAccounts &integrationAccounts() const { return *m_accounts; }
    // Each returns at once; the work goes on in a GUI-thread coroutine whose requests run on
    // workers, and every failure ends as connectionsError().

    // Reloads the active connected accounts; without an integration key empties them.
    void refreshConnections();
    // Starts connecting `toolkit` (a slug): opens its sign-in page in the browser, waits for
    // the account (polling every 2 s, up to 180 s of counted intervals) and reloads the list.
    // connectingToolkit() names it until then.
    void connectToolkit(const std::string &toolkit);
    // Deletes the account at the service and reloads the list.
    void disconnectAccount(const ComposioConnectedAccount &account);

    // ---- Provider keys and model choice (ProviderSetup) ----

    // The feature model itself, for the windows that bind to more of it than the settings.
    ProviderSetup &providerSetup() const { return *m_providers; }
    // What connecting a provider came to: whether it worked, and the sentence to show.
    using ProviderConnection = ProviderSetup::Connection;

    // Stores `baseURL` (when given, trimmed) as the custom provider's address, saves the pasted
    // key, lists the provider's models and selects one (see ProviderKeys). Never throws.
    QCoro::Task<ProviderConnection> connectProvider(Provider provider, std::string key,
                                                    std::optional<std::string> baseURL);
    // Saves a pasted key in `slot` (an empty one deletes it) on a worker; none on success, else
    // the text to show. The key states that follow are published before it returns; the
    // integration key also reloads the connections.
    QCoro::Task<std::optional<std::string>> saveKey(std::string key, SecretKey slot);
    // The key states as last read from the secret store, on a worker, whenever they may have
    // changed (keysChanged() says when they did): the stored key of `slot` masked as
    // "sk-ant-…WXYZ" (none when shorter than 9 characters); whether `slot` holds a key; whether
    // they were read at all yet (until then no key is stored). Removing a key and whether a
    // provider can be used are ProviderSetup's, through providerSetup().
    std::optional<std::string> maskedKey(SecretKey slot) const;
    bool isKeyStored(SecretKey slot) const;
    bool keysRead() const;
    // Reads the key states again (on a worker).
    void refreshKeys();
    // Checks the stored Anthropic key with the service; none when it works, else why not.
    QCoro::Task<std::optional<std::string>> testAnthropicKey();
    // Whether the selected model can be used: a local one always, another with its key (as
    // last read).
    bool modelReady() const;
    // The models the pickers offer (see ProviderKeys::availableModels).
    std::vector<ModelInfo> availableModels() const;
    // Lists the local model server's models (the engine's address) and publishes them as
    // localModels(); returns them, or none when given up through `stop`.
    QCoro::Task<std::vector<ModelInfo>> listLocalModels(std::stop_token stop = {});
    // The same without waiting for the answer.
    void refreshLocalModels();
    // Selects the first of `listed`, local models as a listing returned them; nothing when empty.
    void selectFirstLocalModel(const std::vector<ModelInfo> &listed);

signals:
    void settingsChanged(const ondrix::AppSettings &settings);
    void tasksChanged();
    void automationsChanged();
    void connectionsChanged();
    void connectionsErrorChanged();
    void connectingToolkitChanged();
    void memoryChanged();
    void settingsTabChanged(ondrix::SettingsTab tab);
    void selectedTaskIDChanged();
    void selectedAutomationIDChanged();
    void hotkeyWarningChanged();
    void localModelsChanged();
    void providerModelsChanged();
    void isControllingComputerChanged(bool controlling);
    // A key was saved or removed: views read key states and masked keys again.
    void keysChanged();

private:
    // The published state only the model changes: from the stores, its services and its commands.
    void setSettings(AppSettings settings);
    void setTasks(std::vector<TaskSnapshot> tasks);
    // Publishes a re-read of the manager's tasks: at once, unless only running tasks went on
    // (their answers and logs grew) within kTaskStreamSeconds of the last publication; then
    // a fresh re-read follows when that time is up.
    void takeTaskChanges(std::vector<TaskSnapshot> fresh);
    void setAutomations(std::vector<Automation> automations);
    void setHotkeyWarning(std::optional<std::string> warning);
    void setControllingComputer(bool controlling);
    // Background tasks (AppModelTasks.cpp): reads the task manager's records again and
    // publishes them; and the manager's calls of the task commands, run on a worker.
    void reloadTasks();
    static QCoro::Task<> startOnManager(AppModel *app, std::string title, std::string prompt,
                                        TaskOrigin origin, AgentConfiguration configuration,
                                        std::optional<std::string> guideStep);
    static QCoro::Task<> onManager(AppModel *app, std::function<void(BackgroundTaskManager &)> call,
                                   bool reload, TaskDeletionOutcome outcome = {});
    // Automations (AppModelAutomations.cpp): runs `job` on the store queue, then publishes the
    // stored list; resumes with what `job` returned, or rethrows what it threw. Nothing of the
    // model is touched once it resumes, so it may be gone by then.
    template <typename T> QCoro::Task<T> onStoreQueue(std::function<T()> job);
    void queueAutomationChange(std::function<void(AutomationStore &)> change);
    // The engine, for the model's own parts.
    OndrixEngine &engine() const { return *m_engine; }

    // The window snapshots stage situations no store holds through the setters above, and
    // tests reach them through their own narrow access; nothing else does.
    friend class Snapshots;
    friend struct test::ModelAccess;

    // Publishes a stored settings record and applies what changed to the companion, the chat,
    // the session's tools, the task limit, the shortcuts and the login item.
    void applySettingsChange(const AppSettings &changed);
    // Starts the observers of the stores and the completion notices.
    void observe();
    // Writes or removes the login item; a failure shows on the companion.
    void setLaunchAtLogin(bool enabled);
    // Keeps "computer" from (or gives it back to) the companion's session.
    void excludeComputerTool(bool excluded);
    // Hides the ask panel.
    void hideAskPanel();

    // Shows the window `id`, made with the content installed for it, and hides the ask panel.
    // It becomes the active window only when `takeFocus`.
    void present(const std::string &id, const QString &title, QSize size, bool resizable,
                 bool takeFocus = true);

    // Hooks of computer control (AppModelHotkeys.cpp): what the computer controller calls before
    // each action (empty: nothing), and the end of a run that controlled the computer.
    static ComputerController::ActionHook
    computerActionHandler(std::shared_ptr<WeakBox<AppModel>> model);
    void endComputerControl();

    // Computer control (AppModelHotkeys.cpp): shows one action, and starts controlling.
    void showComputerAction(const std::string &action, std::optional<Point> point);
    void beginComputerControl();

    // Table of the published state, in order.
    const std::shared_ptr<OndrixEngine> m_engine;
    AppSettings m_settings;
    std::vector<TaskSnapshot> m_tasks;
    std::vector<Automation> m_automations;
    SettingsTab m_settingsTab = SettingsTab::general;
    std::optional<UUID> m_selectedTaskID;
    std::optional<UUID> m_selectedAutomationID;
    std::optional<std::string> m_hotkeyWarning;
    bool m_isControllingComputer = false;

    // Services; not owned, except the login item and the clock made when none was given.
    std::unique_ptr<GuiTime> m_ownTime;
    GuiTime &m_time;
    // How often the screen shows running tasks going on is the screen's business, not time the
    // person reads: it runs on real time, whatever clock the model is given.
    QtGuiTime m_streamTime;
    double m_tasksPublishedAt = -1e9;
    DelayedWork m_heldTaskReread;
    HotkeyManager &m_hotkeys;
    QPointer<Notifier> m_notifier;
    QPointer<ApprovalCenter> m_approvals;
    std::shared_ptr<LoginItem> m_loginItem;

    // The feature models, in the order they are made.
    std::unique_ptr<CompanionState> m_companion;
    std::unique_ptr<ChatModel> m_chat;
    std::unique_ptr<DictationController> m_dictation;
    std::unique_ptr<IntegrationAccounts> m_accounts;
    std::unique_ptr<ProviderSetup> m_providers;
    std::unique_ptr<MemoryFacts> m_memoryFacts;
    // Where the model shows itself; none until the program hands them over.
    AppSurfaces m_surfaces;

    std::optional<SystemTools::Installed> m_system;
    bool m_started = false;

    // The desktop key monitors of computer control: as given, else the desktop's.
    EscapeMonitor::MonitorFactory m_keyMonitors;
    // How insertIntoFrontmostApp() pastes.
    std::function<bool(const QString &, bool)> m_insertText;
    // The global Escape monitor while the agent controls the computer.
    std::unique_ptr<EscapeMonitor> m_escMonitor;

    // Store updates, one at a time in the order asked.
    QThreadPool m_storeQueue;
    // The observers' threads; last, so they stop before anything they hand values to goes.
    ThreadOwner m_observers;
};

} // namespace ondrix
