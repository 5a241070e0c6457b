#pragma once
// Test-only: the application model with the ask panel and the view it hosts, on the real road:
// a real engine over a temporary data folder with a stored messages-provider key, its model
// service a loopback FakeMessagesServer, notifications on a private bus, shortcuts that are
// always free, an approvals centre of the harness's own, the companion on virtual time and a
// screen capture that returns a small picture. Queue the model's replies on `modelServer`.
// Header-only; the test executable must link ondrix_app. GUI thread (the test's) only.

#include "OndrixApp/Chat/AskPanel.h"
#include "OndrixApp/Chat/AskView.h"
#include "OndrixApp/Chat/ChatModel.h"
#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "Platform/AutostartLoginItem.h"
#include "tests/support/ChatHarness.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QAbstractButton>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

namespace ondrix::test {

// Shortcuts that are always free.
class GrantingGrabber final : public HotkeyGrabber
{
public:
    void setPressHandler(PressHandler) override {}
    bool grab(uint32_t, const HotkeySpec &) override { return true; }
    void ungrab(uint32_t) override {}
};

class AskPanelHarness final
{
public:
    AskPanelHarness(const AskPanelHarness &) = delete;
    AskPanelHarness &operator=(const AskPanelHarness &) = delete;

    AskPanelHarness()
    {
        AppSettings stored;
        stored.codingWorkspace = (dir / "workspace").string();
        engine = std::make_shared<OndrixEngine>(AppPaths(dir / "data"), secrets, stored,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<UIApprover>(&approvals));
        AppModel::Services services;
        services.time = &time;
        services.hotkeys = &hotkeys;
        services.notifier = &notifier;
        services.approvals = &approvals;
        services.loginItem = std::make_shared<AutostartLoginItem>("ondrix", "Ondrix", "/opt/ondrix",
                                                                  dir / "config" / "autostart");
        model = std::make_unique<AppModel>(engine, stored, engine->makeCompanionSession(),
                                           std::move(services));
        model->chat().setScreenCapture(
            []() -> QCoro::Task<ScreenSnapshot> { co_return ChatHarness::snapshot(); });
        view = qobject_cast<AskView *>(model->askPanel().contentView());
    }

    ~AskPanelHarness()
    {
        model.reset();
        approvals.denyAll(std::nullopt);
    }

    void show(int height = 560)
    {
        AskPanel &panel = model->askPanel();
        panel.resize(460, height);
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    bool waitUntilIdle() const
    {
        return waitFor([this] { return !model->chat().isRunning(); });
    }

    // Sends `text` and waits for the answer the model server was given.
    bool converse(const QString &text, const std::string &answer)
    {
        modelServer.enqueueStream(ReplyStream().text(answer).sse());
        model->chat().send(text);
        return waitUntilIdle();
    }

    QWidget *region(const char *name) const
    {
        return view->findChild<QWidget *>(QString::fromLatin1(name));
    }

    bool shows(const char *name) const
    {
        QWidget *widget = region(name);
        return widget && widget->isVisible();
    }

    std::vector<QAbstractButton *> suggestions() const
    {
        auto found = view->findChildren<QAbstractButton *>(QStringLiteral("suggestion"));
        return {found.begin(), found.end()};
    }

    QAbstractButton *suggestion(const QString &text) const
    {
        for (QAbstractButton *button : suggestions()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    void save(const QString &name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        model->askPanel().grab().save(
            qttest::outputPath(QStringLiteral("ask-panel-%1.png").arg(name)));
    }

    TempDir dir;
    ScopedEnv home{"HOME", (dir / "home").c_str()};
    FakeMessagesServer modelServer;
    ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", modelServer.baseURL().c_str()};
    PrivateDBus bus;
    Notifier notifier{bus.connect()};
    ApprovalCenter approvals;
    HotkeyManager hotkeys{std::make_unique<GrantingGrabber>()};
    VirtualGuiTime time;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>(
        std::unordered_map<SecretKey, std::string>{{SecretKey::anthropicAPIKey, "sk-ant-test"}});
    std::shared_ptr<OndrixEngine> engine;
    std::unique_ptr<AppModel> model;
    AskView *view = nullptr;
};

} // namespace ondrix::test
