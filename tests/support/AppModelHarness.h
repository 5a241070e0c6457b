#pragma once
// Test-only: an application model on the real road for the tests of its commands: a real engine
// over a temporary data folder whose model service is a loopback fake, an approvals centre and
// virtual GUI time of the test's own, shortcuts on a grabber that grants everything, dictation
// with a granted microphone that hears nothing, no notification bus, and the user's
// configuration folder (where window frames are kept) inside the temporary folder. Header-only; the
// executable links ondrix_app. GUI thread only.

#include "OndrixApp/Dictation/DictationController.h"
#include "OndrixApp/Dictation/DictationEngine.h"
#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ondrix::test {

class GrantingHotkeyGrabber final : public HotkeyGrabber
{
public:
    void setPressHandler(PressHandler) override {}
    bool grab(uint32_t, const HotkeySpec &) override { return true; }
    void ungrab(uint32_t) override {}
};

// A dictation engine that starts at once and hears nothing.
class SilentDictationEngine final : public DictationEngine
{
public:
    QCoro::Task<> start(QString, UpdateHandler, LevelHandler) override { co_return; }
    QCoro::Task<QString> stop() override { co_return QString(); }
    void cancel() override {}
};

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
    };

    AppModelHarness() : AppModelHarness(Options()) {}
    explicit AppModelHarness(Options options) : m_options(std::move(options)) { build(); }

    ~AppModelHarness()
    {
        model.reset();
        approvals.denyAll(std::nullopt);
    }

    // Drops the model and makes a new one over the same data and configuration folders, as the
    // next run of the program would.
    void rebuild()
    {
        model.reset();
        build();
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    FakeMessagesServer modelServer;
    ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", modelServer.baseURL().c_str()};
    Notifier notifier{QDBusConnection(QStringLiteral("ondrix-tests-no-bus"))};
    ApprovalCenter approvals;
    HotkeyManager hotkeys{std::make_unique<GrantingHotkeyGrabber>()};
    VirtualGuiTime time;
    std::shared_ptr<OndrixEngine> engine;
    std::unique_ptr<AppModel> model;

private:
    void build()
    {
        AppSettings settings = m_options.settings;
        settings.codingWorkspace = (dir / "workspace").string();
        engine.reset();
        engine = std::make_shared<OndrixEngine>(
            AppPaths(dir / "data"), std::make_shared<InMemorySecretStore>(m_options.keys), settings,
            std::make_shared<URLSessionTransport>(), std::make_shared<UIApprover>(&approvals));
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
        model = std::make_unique<AppModel>(engine, settings, engine->makeCompanionSession(),
                                           std::move(services));
    }

    Options m_options;
};

} // namespace ondrix::test
