// The application model offscreen on the real road: a real engine over a temporary data folder,
// its model service a loopback fake, notifications through a notification server of the test's
// own on a private bus, shortcuts on a grabber that grants everything, the login item a real
// autostart entry in a folder of the test's.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "Platform/AutostartLoginItem.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/BlindDesktop.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;

namespace {

using test::ask;
using test::FakeMessagesServer;
using test::FakeNotificationServer;
using test::ReplyStream;

// A model with everything it works with. `stored` is what the settings file holds at start;
// `given` what the program hands the model (the stored value unless said otherwise).
class Harness
{
public:
    explicit Harness(AppSettings stored = AppSettings(),
                     std::optional<AppSettings> given = std::nullopt)
    {
        stored.codingWorkspace = (dir / "workspace").string();
        if (given)
            given->codingWorkspace = stored.codingWorkspace;
        notifier.setUp();
        engine = std::make_shared<OndrixEngine>(AppPaths(dir / "data"), secrets, stored,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<UIApprover>(&approvals));
        AppModel::Services services;
        services.time = &time;
        services.hotkeys = &hotkeys;
        services.notifier = &notifier;
        services.approvals = &approvals;
        services.loginItem = loginItem;
        model = std::make_unique<AppModel>(engine, given.value_or(stored),
                                           engine->makeCompanionSession(), std::move(services));
        views = std::make_unique<AppViews>(*model);
        notifier.setOnOpenTask([this](const UUID &id) { openedTasks.push_back(id); });
    }

    ~Harness()
    {
        views.reset();
        model.reset();
        approvals.denyAll(std::nullopt);
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    // Changes the stored settings through the model and waits until the model publishes them.
    bool update(const std::function<void(AppSettings &)> &mutation)
    {
        return test::updateAndWait(*model, *engine->settings(), mutation);
    }

    std::set<std::string> excluded() const { return model->chat().session()->excludedTools(); }

    test::TempDir dir;
    test::ScopedEnv home{"HOME", (dir / "home").c_str()};
    FakeMessagesServer modelServer;
    test::ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", modelServer.baseURL().c_str()};
    test::PrivateDBus bus;
    FakeNotificationServer server{bus.connect(),
                                  {QStringLiteral("body"), QStringLiteral("actions")}};
    Notifier notifier{bus.connect()};
    ApprovalCenter approvals;
    // Grants every shortcut: none is refused.
    HotkeyManager hotkeys{std::make_unique<test::ScriptedHotkeyGrabber>(
        std::make_shared<test::ScriptedHotkeyGrabber::State>())};
    test::VirtualGuiTime time;
    std::shared_ptr<AutostartLoginItem> loginItem = std::make_shared<AutostartLoginItem>(
        "ondrix", "Ondrix", "/opt/Ondrix Apps/ondrix", dir / "config" / "autostart");
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>(
        std::unordered_map<SecretKey, std::string>{{SecretKey::anthropicAPIKey, "sk-ant-test"}});
    std::shared_ptr<OndrixEngine> engine;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppViews> views;
    std::vector<UUID> openedTasks;
};

AppSettings settingsWith(const std::function<void(AppSettings &)> &change)
{
    AppSettings settings;
    change(settings);
    return settings;
}

} // namespace

TEST(SettingsTab, PanesAreNamedByTheirRawValuesAndNothingElse)
{
    const std::vector<std::pair<SettingsTab, std::string>> table = {
        {SettingsTab::general, "general"},
        {SettingsTab::account, "account"},
        {SettingsTab::integrations, "integrations"},
        {SettingsTab::permissions, "permissions"},
        {SettingsTab::memory, "memory"}};
    ASSERT_EQ(kAllSettingsTabs.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(kAllSettingsTabs[i], table[i].first);
        EXPECT_EQ(toString(table[i].first), table[i].second);
        EXPECT_EQ(settingsTabFromString(table[i].second), table[i].first);
    }
    for (const char *other : {"General", "", "apps", " memory"})
        EXPECT_EQ(settingsTabFromString(other), std::nullopt) << other;
}

TEST(AppModel, ComputerControlDecidesWhetherTheSessionSeesTheComputerTool)
{
    Harness h(settingsWith([](AppSettings &s) { s.allowComputerControl = false; }));
    // The session is made with every tool; the start takes "computer" away.
    EXPECT_EQ(h.excluded(), std::set<std::string>());
    h.model->start();
    EXPECT_EQ(h.excluded(), std::set<std::string>{"computer"});

    ASSERT_TRUE(h.update([](AppSettings &s) { s.allowComputerControl = true; }));
    EXPECT_EQ(h.excluded(), std::set<std::string>());
    ASSERT_TRUE(h.update([](AppSettings &s) { s.allowComputerControl = false; }));
    EXPECT_EQ(h.excluded(), std::set<std::string>{"computer"});

    // Other changes leave the session's exclusions as they are.
    h.model->chat().session()->setExcludedTools({"computer", "bash"});
    ASSERT_TRUE(h.update([](AppSettings &s) { s.userName = "Sam"; }));
    EXPECT_EQ(h.excluded(), (std::set<std::string>{"bash", "computer"}));
}

TEST(AppModel, AStartWithComputerControlAllowedExcludesNothing)
{
    Harness h;
    h.model->start();
    EXPECT_EQ(h.excluded(), std::set<std::string>());
}

TEST(AppModel, ATaskLimitOfZeroReachesTheManagerWhichKeepsOneWorker)
{
    Harness h(settingsWith([](AppSettings &s) { s.maxConcurrentTasks = 3; }));
    h.model->start();
    ASSERT_EQ(h.engine->tasks()->maxConcurrent(), 3);
    ASSERT_TRUE(h.update([](AppSettings &s) { s.maxConcurrentTasks = 0; }));
    EXPECT_EQ(h.model->settings().maxConcurrentTasks, 0);
    EXPECT_EQ(h.engine->tasks()->maxConcurrent(), 1);
}

TEST(AppModel, AutomationsArriveAtStartWhileTheSettingsStayAsGivenUntilASave)
{
    const AppSettings stored = settingsWith([](AppSettings &s) { s.userName = "Stored"; });
    const AppSettings given = settingsWith([](AppSettings &s) {
        s.userName = "Given";
        s.followCursor = false;
    });
    Harness h(stored, given);
    EXPECT_TRUE(h.model->automations().empty());
    h.model->start();
    ASSERT_TRUE(h.waitFor([&] { return !h.model->automations().empty(); }));
    EXPECT_EQ(h.model->automations(), h.engine->automations()->all());
    EXPECT_EQ(h.model->settings().userName, "Given");
    EXPECT_FALSE(h.views->pointer().followCursor());

    // The first saved update brings the whole stored record, not the given one changed.
    int announced = 0;
    QObject::connect(h.model.get(), &AppModel::settingsChanged, [&] { ++announced; });
    ASSERT_TRUE(h.update([](AppSettings &s) { s.hasCompletedOnboarding = true; }));
    EXPECT_EQ(h.model->settings().userName, "Stored");
    EXPECT_TRUE(h.model->settings().hasCompletedOnboarding);
    EXPECT_TRUE(h.views->pointer().followCursor());
    EXPECT_EQ(announced, 1);
}

TEST(AppModel, ANewConversationForgetsOnlyTheForegroundGrantsAndShell)
{
    Harness h;
    const ToolContext foreground{};
    const ToolContext background{.taskID = UUID::random(), .isBackground = true, .stop = {}};
    const std::filesystem::path workspace = h.dir / "workspace";

    const auto desktop = std::make_shared<test::BlindDesktop>();
    h.model->attach(SystemTools::install(*h.engine, {desktop, desktop, nullptr}, true));
    const std::shared_ptr<BashSessionPool> pool = h.model->system()->bashPool;
    ASSERT_TRUE(pool);
    h.model->start();

    for (const ToolContext &context : {foreground, background}) {
        ask(h.approvals, context.taskID);
        h.approvals.resolve(h.approvals.pending().back().id, true, true);
        EXPECT_EQ(pool->session(context)->run("cd " + h.dir.path().string()).exitCode, 0);
    }
    ASSERT_EQ(h.approvals.grants().size(), 2u);

    h.model->chat().newConversation();
    // The shell is ended on a worker of the hop.
    hopThreads().waitForDone();

    EXPECT_FALSE(h.approvals.grants().contains(std::nullopt));
    EXPECT_TRUE(h.approvals.grants().contains(background.taskID));
    EXPECT_EQ(pool->session(foreground)->run("pwd").output, workspace.string());
    EXPECT_EQ(pool->session(background)->run("pwd").output, h.dir.path().string());
    pool->closeAll();
}

TEST(AppModel, CompletionNoticesTellTheOutcomeInFewWords)
{
    const std::string longAnswer = [] {
        std::string text;
        for (int i = 0; i < 500; ++i)
            text += "\u00E9";
        return text;
    }();
    struct Case
    {
        TaskStatus status;
        std::string result;
        std::optional<std::string> error;
        std::optional<AppModel::CompletionNotice> notice;
    };
    const std::vector<Case> table = {
        {TaskStatus::succeeded, "Done.", std::nullopt,
         AppModel::CompletionNotice{QStringLiteral("\u2713 Sort the inbox"),
                                    QStringLiteral("Done.")}},
        {TaskStatus::succeeded, longAnswer, std::nullopt,
         AppModel::CompletionNotice{QStringLiteral("\u2713 Sort the inbox"),
                                    QString::fromStdString(graphemePrefix(longAnswer, 200))}},
        {TaskStatus::failed, "", std::string("Rate limited."),
         AppModel::CompletionNotice{QStringLiteral("\u26A0\uFE0E Sort the inbox"),
                                    QStringLiteral("Rate limited.")}},
        {TaskStatus::failed, "", std::nullopt,
         AppModel::CompletionNotice{QStringLiteral("\u26A0\uFE0E Sort the inbox"),
                                    QStringLiteral("Failed")}},
        {TaskStatus::cancelled, "Partial", std::nullopt, std::nullopt},
        {TaskStatus::running, "", std::nullopt, std::nullopt},
    };
    for (const Case &c : table) {
        TaskRecord record(UUID::random(), "Sort the inbox", "Sort", TaskOrigin::user(), Date());
        record.status = c.status;
        record.resultText = c.result;
        record.errorMessage = c.error;
        EXPECT_EQ(AppModel::completionNotice(record), c.notice) << toString(c.status);
    }
    // Characters, not bytes: each of these takes two.
    TaskRecord record(UUID::random(), "T", "T", TaskOrigin::user(), Date());
    record.status = TaskStatus::succeeded;
    record.resultText = longAnswer;
    EXPECT_EQ(AppModel::completionNotice(record)->body.size(), 200);
}

TEST(AppModel, FinishedTasksArePublishedAndNotifiedAndTheNoticeOpensItsTask)
{
    Harness h;
    h.model->start();
    const std::string answer(500, 'a');
    auto rest = std::make_shared<test::Pause>();
    h.modelServer.enqueue(ReplyStream().text(answer).heldAt(rest, 0));

    const AgentConfiguration configuration =
        h.engine->settings()->current().backgroundConfiguration();
    const TaskSnapshot first = h.engine->tasks()->start("Summarize", "Summarize the news",
                                                        TaskOrigin::user(), configuration);
    ASSERT_TRUE(rest->waitUntilReached());
    ASSERT_TRUE(h.waitFor(
        [&] { return !h.model->tasks().empty() && h.model->tasks().front()->id == first->id; }));

    // The running task holds the one worker (the limit is 1): the second one waits, and
    // cancelling it finishes it at once, here.
    h.engine->tasks()->setMaxConcurrent(1);
    const TaskSnapshot second =
        h.engine->tasks()->start("Queued", "Wait", TaskOrigin::user(), configuration);
    ASSERT_EQ(second->status, TaskStatus::queued);
    h.engine->tasks()->cancel(second->id);
    h.engine->tasks()->recordFailure("Broken", "Do it", TaskOrigin::user(), "No key.");
    ASSERT_TRUE(h.waitFor([&] { return h.server.notifications().size() == 1; }));
    EXPECT_EQ(h.server.notifications()[0].summary, QStringLiteral("\u26A0\uFE0E Broken"));
    EXPECT_EQ(h.server.notifications()[0].body, QStringLiteral("No key."));

    rest->release();
    ASSERT_TRUE(h.waitFor([&] { return h.server.notifications().size() == 2; }));
    const FakeNotificationServer::Notification done = h.server.notifications()[1];
    EXPECT_EQ(done.summary, QStringLiteral("\u2713 Summarize"));
    EXPECT_EQ(done.body, QString::fromStdString(answer.substr(0, 200)));
    ASSERT_TRUE(h.waitFor([&] {
        return h.model->tasks().size() == 3 && h.model->tasks()[2]->status == TaskStatus::succeeded;
    }));

    h.server.invokeAction(done.serverID, QStringLiteral("default"));
    ASSERT_TRUE(h.waitFor([&] { return !h.openedTasks.empty(); }));
    EXPECT_EQ(h.openedTasks, std::vector<UUID>{first->id});
    EXPECT_EQ(h.server.notifications().size(), 2u);
}

TEST(AppModel, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    Harness h;
    h.model->start();
    const std::filesystem::path entry = h.dir / "config" / "autostart" / "ondrix.desktop";

    ASSERT_TRUE(h.update([](AppSettings &s) { s.launchAtLogin = true; }));
    EXPECT_EQ(test::readFile(entry), "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Ondrix\n"
                                     "Exec=\"/opt/Ondrix Apps/ondrix\"\n"
                                     "Terminal=false\n"
                                     "X-GNOME-Autostart-enabled=true\n");
    ASSERT_TRUE(h.update([](AppSettings &s) { s.launchAtLogin = false; }));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(h.model->companion().bubble(), QString());
}

TEST(AppModel, ALoginItemThatCannotBeChangedSaysSoOnTheCompanionForFiveSeconds)
{
    Harness h;
    // A file where the autostart folder would go.
    test::writeFile(h.dir / "blocked", "");
    auto blocked =
        std::make_shared<AutostartLoginItem>("ondrix", "Ondrix", "/opt/ondrix", h.dir / "blocked");
    AppModel::Services services;
    services.time = &h.time;
    services.hotkeys = &h.hotkeys;
    services.notifier = &h.notifier;
    services.approvals = &h.approvals;
    services.loginItem = blocked;
    h.views.reset();
    h.model = std::make_unique<AppModel>(h.engine, h.engine->settings()->current(),
                                         h.engine->makeCompanionSession(), std::move(services));
    h.model->start();

    ASSERT_TRUE(h.update([](AppSettings &s) { s.launchAtLogin = true; }));
    EXPECT_TRUE(h.model->settings().launchAtLogin);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::error());
    EXPECT_TRUE(h.model->companion().bubble().startsWith(
        QStringLiteral("Couldn't change launch at login: ")))
        << h.model->companion().bubble().toStdString();
    EXPECT_TRUE(h.model->companion().bubble().contains(QStringLiteral("blocked")));
    h.time.advance(4.9);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::error());
    h.time.advance(0.2);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::idle());
    EXPECT_EQ(h.model->companion().bubble(), QString());
}

TEST(AppModel, WaitingForASettingsUpdateKeepsTheOrderOfTheUpdatesAskedBefore)
{
    Harness h;
    h.model->start();
    // The first update holds the store queue until a helper thread lets it go, so the second
    // is still queued when the GUI thread waits for it.
    std::atomic<bool> release = false;
    QFuture<void> first = h.model->updateSettings([&release](AppSettings &settings) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        settings.userName = "first";
    });
    QFuture<void> second =
        h.model->updateSettings([](AppSettings &settings) { settings.userName = "second"; });
    std::jthread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    second.waitForFinished();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(h.engine->settings()->current().userName, "second");
}

TEST(AppModel, CancellingThePanelHidesIt)
{
    Harness h;
    AskPanel &panel = h.views->askPanel();
    ASSERT_TRUE(panel.onCancel);
    panel.show();
    ASSERT_TRUE(h.waitFor([&] { return panel.isVisible(); }));
    panel.onCancel();
    EXPECT_FALSE(panel.isVisible());
}

TEST(AppModel, DictationWritesIntoTheModelsChatAndTheCompanionCanDiscardIt)
{
    Harness h;
    EXPECT_EQ(h.model->dictation().chat(), &h.model->chat());
    EXPECT_FALSE(h.model->dictation().isActive());
    EXPECT_TRUE(h.model->companion().cancelDictation());
}
