#pragma once
// Test-only: an application model on the real road for the tests of its commands: a real engine
// over a temporary data folder whose services are loopback fakes (the messages service, an
// OpenAI-compatible provider as OpenRouter, the local model server and the app-integration
// service), an approvals centre and virtual GUI time of the test's own, shortcuts on a grabber
// that refuses only what the test says, dictation with a granted microphone that hears nothing,
// no notification bus, links the model opens collected in a list, the waits between connection
// polls counted instead of slept, desktop key monitors the test presses keys on, pastes into the
// front application through the test's inserter when it gives one, and the user's configuration
// folder (where window frames are kept) inside the temporary folder; the engine's secret store may
// be held behind a gate the test opens. Header-only; the executable
// links ondrix_app. GUI thread only.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Models/Dictation/DictationEngine.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeIntegrationService.h"
#include "tests/support/FakeKeyPressMonitor.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/GatedSecretStore.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QFutureWatcher>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ondrix::test {

// Grants every shortcut except the refused ones; records each attempt in order, and presses the
// shortcuts it holds when the test says so.
class ScriptedHotkeyGrabber final : public HotkeyGrabber
{
public:
    struct State
    {
        std::unordered_set<HotkeySpec> refused;
        std::vector<HotkeySpec> grabs;       // every attempt, refused ones included
        std::map<uint32_t, HotkeySpec> held; // what is grabbed now, by id
        PressHandler onPress;

        // Presses `spec` as the desktop would; false when it is not held.
        bool press(const HotkeySpec &spec)
        {
            for (const auto &[id, held] : this->held) {
                if (held == spec && onPress) {
                    onPress(id);
                    return true;
                }
            }
            return false;
        }
    };

    explicit ScriptedHotkeyGrabber(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void setPressHandler(PressHandler handler) override { m_state->onPress = std::move(handler); }
    bool grab(uint32_t id, const HotkeySpec &spec) override
    {
        m_state->grabs.push_back(spec);
        if (m_state->refused.contains(spec))
            return false;
        m_state->held[id] = spec;
        return true;
    }
    void ungrab(uint32_t id) override { m_state->held.erase(id); }

private:
    std::shared_ptr<State> m_state;
};

// A dictation engine that starts at once and hears nothing.
class SilentDictationEngine final : public DictationEngine
{
public:
    QCoro::Task<> start(QString, UpdateHandler, LevelHandler) override { co_return; }
    QCoro::Task<QString> stop() override { co_return QString(); }
    void cancel() override {}
};

// Puts one waiting tool call of `taskID`'s conversation (the companion's when none) into the
// approvals centre; it stays there until answered.
inline void ask(ApprovalCenter &center, std::optional<UUID> taskID)
{
    [](QCoro::Task<bool> asked) -> QCoro::Task<> {
        co_await std::move(asked);
    }(center.request("bash", JSONValue::object({{"command", "ls"}}), ToolRisk::sideEffect,
                                ToolContext{.taskID = taskID,
                                            .isBackground = taskID.has_value(),
                                            .stop = {}}));
}

// Serves the GUI thread's events until the server has reached `pause`: the event that wakes the
// loop is posted once it got there.
inline bool serveUntilReached(Pause &pause)
{
    std::thread waiter([&pause] {
        pause.waitUntilReached();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    const bool reached = qttest::processEventsUntil([&] { return pause.reached(); });
    waiter.join();
    return reached;
}

// Changes the stored settings through `model` and waits until the model publishes them (the
// model must be started).
inline bool updateAndWait(AppModel &model, const SettingsStore &store,
                          const std::function<void(AppSettings &)> &mutation)
{
    AppSettings expected = store.current();
    mutation(expected);
    model.updateSettings(mutation);
    return qttest::processEventsUntil([&] { return model.settings() == expected; });
}

class AppModelHarness
{
public:
    struct Options
    {
        AppSettings settings;
        // The stored keys; by default one for the messages provider.
        std::unordered_map<SecretKey, std::string> keys{
            {SecretKey::anthropicAPIKey, "sk-ant-test"}};
        // Real time instead of the virtual clock.
        bool realTime = false;
        // The desktop's own key monitors instead of ones the test presses keys on.
        bool desktopKeyMonitors = false;
        // The local model server's address (ONDRIX_LOCAL_BASE_URL); `ollama`'s when none.
        std::optional<std::string> localServer;
        // The engine's secret store behind a gate (`gate`) the test closes and opens; it starts
        // closed, so the model has not read its keys when the harness is built.
        bool gatedSecrets = false;
        // How the model pastes into the front application; the desktop's TextInserter when
        // empty.
        std::function<bool(const QString &text, bool restoreClipboard)> insertText;
    };

    AppModelHarness() : AppModelHarness(Options()) {}
    explicit AppModelHarness(Options options) : m_options(std::move(options)) { build(); }

    ~AppModelHarness()
    {
        views.reset();
        model.reset();
        approvals.denyAll(std::nullopt);
    }

    // Drops the model and makes a new one over the same data and configuration folders, as the
    // next run of the program would.
    void rebuild()
    {
        views.reset();
        model.reset();
        build();
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    // Changes the stored settings through the model and waits until the model publishes them
    // (the model must be started).
    bool update(const std::function<void(AppSettings &)> &mutation)
    {
        return updateAndWait(*model, *engine->settings(), mutation);
    }

    // Serves the GUI thread's events until `update` (of the settings) has been tried.
    // (QFuture::waitForFinished would run an update still queued on the waiting thread, ahead of
    // those before it.)
    bool waitForUpdate(QFuture<void> update) const
    {
        QFutureWatcher<void> watcher;
        bool done = false;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { done = true; });
        watcher.setFuture(update);
        return waitFor([&] { return done; });
    }

    // Waits until every settings update asked for so far has been tried and the GUI thread has
    // handled what was posted to it meanwhile.
    bool settleSettings() const
    {
        const bool tried = waitForUpdate(model->updateSettings([](AppSettings &) {}));
        QCoreApplication::processEvents();
        return tried;
    }

    // The links the model opened, in order.
    std::vector<std::string> links() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->links;
    }
    // The waits between connection polls, in seconds, in order.
    std::vector<double> slept() const
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->sleeps;
    }

    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    FakeMessagesServer modelServer;
    ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", modelServer.baseURL().c_str()};
    FakeChatCompletionsServer openRouter;
    ScopedEnv openRouterURL{"ONDRIX_OPENROUTER_BASE_URL", openRouter.baseURL().c_str()};
    FakeIntegrationService integrations;
    ScopedEnv integrationsURL{"ONDRIX_COMPOSIO_BASE_URL", integrations.baseURL().c_str()};
    FakeOllamaServer ollama;
    std::optional<ScopedEnv> localURL;
    Notifier notifier{QDBusConnection(QStringLiteral("ondrix-tests-no-bus"))};
    ApprovalCenter approvals;
    std::shared_ptr<ScriptedHotkeyGrabber::State> grabber =
        std::make_shared<ScriptedHotkeyGrabber::State>();
    HotkeyManager hotkeys{std::make_unique<ScriptedHotkeyGrabber>(grabber)};
    VirtualGuiTime time;
    std::shared_ptr<FakeKeyPressMonitor::Log> keys = std::make_shared<FakeKeyPressMonitor::Log>();
    // The stored keys; the engine reads them through `gate` when the options ask for one.
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<GatedSecretStore> gate;
    std::shared_ptr<OndrixEngine> engine;
    std::unique_ptr<AppModel> model;
    // The model's ask panel, companion and windows, as the program builds them.
    std::unique_ptr<AppViews> views;

private:
    struct Record
    {
        std::mutex mutex;
        std::vector<std::string> links; // Guarded by mutex.
        std::vector<double> sleeps;     // Guarded by mutex.
    };

    void build()
    {
        AppSettings settings = m_options.settings;
        settings.codingWorkspace = (dir / "workspace").string();
        engine.reset();
        localURL.reset();
        localURL.emplace("ONDRIX_LOCAL_BASE_URL",
                         m_options.localServer.value_or(ollama.baseURL()).c_str());
        secrets = std::make_shared<InMemorySecretStore>(m_options.keys);
        gate = m_options.gatedSecrets ? std::make_shared<GatedSecretStore>(secrets) : nullptr;
        if (gate)
            gate->close();
        engine = std::make_shared<OndrixEngine>(AppPaths(dir / "data"),
                                                gate ? std::shared_ptr<SecretStore>(gate)
                                                     : std::shared_ptr<SecretStore>(secrets),
                                                settings, std::make_shared<URLSessionTransport>(),
                                                std::make_shared<UIApprover>(&approvals));
        AppModel::Services services;
        services.time = m_options.realTime ? nullptr : &time;
        services.hotkeys = &hotkeys;
        services.notifier = &notifier;
        services.approvals = &approvals;
        services.loginItem = nullptr;
        services.dictation = DictationController::Dependencies{
            .requestMicrophone = []() -> QCoro::Task<bool> { co_return true; },
            .makeEngine = [] { return std::make_shared<SilentDictationEngine>(); },
            .insertText = [](const QString &, bool) { return true; },
            .isTrustedForAccessibility = [] { return true; },
            .makeKeyMonitor = nullptr,
        };
        services.openLink = [record = m_record](const URL &url) {
            std::lock_guard lock(record->mutex);
            record->links.push_back(url.string());
        };
        services.connectionSleep = [record = m_record](double seconds, std::stop_token) {
            std::lock_guard lock(record->mutex);
            record->sleeps.push_back(seconds);
        };
        if (!m_options.desktopKeyMonitors)
            services.keyMonitors = [keys = keys] {
                return std::make_unique<FakeKeyPressMonitor>(keys);
            };
        services.insertText = m_options.insertText;
        model = std::make_unique<AppModel>(engine, settings, engine->makeCompanionSession(),
                                           std::move(services));
        views = std::make_unique<AppViews>(*model);
        // The windows start from the stored keys, as they do a moment after the program starts.
        if (!gate)
            waitFor([this] { return model->keysRead(); });
    }

    Options m_options;
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

} // namespace ondrix::test
