#pragma once
// Test-only: an application model over a real engine in a temporary data folder, its services
// on loopback fakes (the messages service, an OpenAI-compatible provider, the local model server
// and the app-integration service), global shortcuts on a grabber that refuses what the test
// says, links opened into a list, the waits between connection polls counted instead of slept,
// desktop key monitors the test presses keys on, and virtual GUI time. Header only; the test
// executable links ondrix_app. GUI thread (the test's main thread) only.

#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "Platform/AutostartLoginItem.h"
#include "tests/support/FakeIntegrationService.h"
#include "tests/support/FakeKeyPressMonitor.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeTools.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace ondrix::test {

// Grants every shortcut except the refused ones; records each grab in order.
class ScriptedGrabber final : public HotkeyGrabber
{
public:
    struct State
    {
        std::unordered_set<HotkeySpec> refused;
        std::vector<HotkeySpec> grabs; // every attempt, refused ones included
    };

    explicit ScriptedGrabber(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void setPressHandler(PressHandler) override {}
    bool grab(uint32_t, const HotkeySpec &spec) override
    {
        m_state->grabs.push_back(spec);
        return !m_state->refused.contains(spec);
    }
    void ungrab(uint32_t) override {}

private:
    std::shared_ptr<State> m_state;
};

class AppModelHarness
{
public:
    // Builds the engine over `stored` settings and `secrets`; the model is made by makeModel().
    explicit AppModelHarness(AppSettings stored = AppSettings(),
                             std::shared_ptr<SecretStore> secrets = nullptr)
        : secrets(secrets ? std::move(secrets) : std::make_shared<InMemorySecretStore>())
    {
        stored.codingWorkspace = (dir / "workspace").string();
        engine = std::make_shared<OndrixEngine>(AppPaths(dir / "data"), this->secrets, stored,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<RecordingApprover>(true));
        makeModel(stored);
    }

    ~AppModelHarness()
    {
        model.reset();
        approvals.denyAll(std::nullopt);
    }

    // Makes the model afresh (the first one is made by the constructor).
    void makeModel(const AppSettings &settings)
    {
        AppModel::Services services;
        services.time = &time;
        services.hotkeys = &hotkeys;
        services.notifier = &notifier;
        services.approvals = &approvals;
        services.loginItem = std::make_shared<AutostartLoginItem>("ondrix", "Ondrix", "/opt/ondrix",
                                                                  dir / "config" / "autostart");
        services.openLink = [links = openedLinks](const URL &url) {
            std::lock_guard lock(links->mutex);
            links->urls.push_back(url.string());
        };
        services.connectionSleep = [sleeps = sleeps](double seconds, std::stop_token) {
            std::lock_guard lock(sleeps->mutex);
            sleeps->seconds.push_back(seconds);
        };
        if (fakeKeyMonitors)
            services.keyMonitors = [keys = keys] {
                return std::make_unique<FakeKeyPressMonitor>(keys);
            };
        services.localModelServer = URL::parse(ollama.baseURL());
        model.reset();
        model = std::make_unique<AppModel>(engine, settings, engine->makeCompanionSession(),
                                           std::move(services));
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    // Changes the stored settings through the model and waits until the model publishes them.
    bool update(const std::function<void(AppSettings &)> &mutation)
    {
        AppSettings expected = engine->settings()->current();
        mutation(expected);
        model->updateSettings(mutation);
        return waitFor([&] { return model->settings() == expected; });
    }

    std::vector<std::string> links() const
    {
        std::lock_guard lock(openedLinks->mutex);
        return openedLinks->urls;
    }
    std::vector<double> slept() const
    {
        std::lock_guard lock(sleeps->mutex);
        return sleeps->seconds;
    }

    struct Links
    {
        std::mutex mutex;
        std::vector<std::string> urls;
    };
    struct Sleeps
    {
        std::mutex mutex;
        std::vector<double> seconds;
    };

    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").c_str()};
    FakeMessagesServer messages;
    ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", messages.baseURL().c_str()};
    FakeChatCompletionsServer openRouter;
    ScopedEnv openRouterURL{"ONDRIX_OPENROUTER_BASE_URL", openRouter.baseURL().c_str()};
    FakeIntegrationService integrations;
    ScopedEnv integrationsURL{"ONDRIX_COMPOSIO_BASE_URL", integrations.baseURL().c_str()};
    FakeOllamaServer ollama;
    // Notices go nowhere: no bus behind this connection.
    Notifier notifier{QDBusConnection(QStringLiteral("ondrix-tests-without-bus"))};
    ApprovalCenter approvals;
    std::shared_ptr<ScriptedGrabber::State> grabber = std::make_shared<ScriptedGrabber::State>();
    HotkeyManager hotkeys{std::make_unique<ScriptedGrabber>(grabber)};
    VirtualGuiTime time;
    std::shared_ptr<Links> openedLinks = std::make_shared<Links>();
    std::shared_ptr<Sleeps> sleeps = std::make_shared<Sleeps>();
    std::shared_ptr<FakeKeyPressMonitor::Log> keys = std::make_shared<FakeKeyPressMonitor::Log>();
    // False: the model watches the real desktop's keys (set it, then makeModel()).
    bool fakeKeyMonitors = true;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<OndrixEngine> engine;
    std::unique_ptr<AppModel> model;
};

} // namespace ondrix::test
