// The home window offscreen over a real application model: which state the setup card shows for
// each situation of model, key and local model server, what its buttons and the examples do,
// that a superseded check changes nothing, and the shortcut tips following the settings. The
// local model server is a loopback fake reached at the engine's own address of it.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Windows/Home/HomeView.h"
#include "Platform/X11/HotkeyText.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// A loopback address where nothing listens: a local model server that is not running.
constexpr const char *kNoServer = "http://127.0.0.1:1";

using Installed = std::optional<std::vector<std::string>>;

AppModelHarness::Options optionsFor(const std::string &model, bool anthropicKey)
{
    AppModelHarness::Options options;
    options.settings.model = model;
    if (!anthropicKey)
        options.keys.clear();
    return options;
}

AppModelHarness::Options withLocalServer(AppModelHarness::Options options, std::string address)
{
    options.localServer = std::move(address);
    return options;
}

// The home window of a started model whose engine finds the local model server at the fake
// (none: nowhere). The window is shown, so its first check has begun.
// With `held`, the fake is reached in every case and keeps the view's first listing until the test
// releases it: then it lists the installed models, or, with none (the server down), drops the
// reply. A check that ends at once (a refused connection) may end before the view is looked at.
struct Home
{
    Home(AppModelHarness::Options options, Installed installed,
         std::shared_ptr<test::Pause> held = nullptr)
        : local(installed.value_or(std::vector<std::string>())),
          h(withLocalServer(std::move(options), installed || held ? local.baseURL() : kNoServer))
    {
        h.model->start();
        // The model's own listing at start ends before the held one is the next.
        if (held) {
            EXPECT_TRUE(h.waitFor([this] { return !local.requests().empty(); }));
            EXPECT_TRUE(h.waitFor([] { return hopThreads().activeThreadCount() == 0; }));
            local.holdNextListing(std::move(held), installed.has_value());
        }
        h.model->showHome();
        view = h.views->windows().window("home")->findChild<HomeView *>();
    }

    bool checked()
    {
        return h.waitFor([this] { return !view->isChecking(); });
    }

    QString text(const char *name) const
    {
        if (auto *line = view->findChild<ElidedLabel *>(QLatin1String(name)))
            return line->text();
        return view->findChild<QLabel *>(QLatin1String(name))->text();
    }

    QString accessibleText(const char *name) const
    {
        return view->findChild<QLabel *>(QLatin1String(name))->accessibleName();
    }

    QAbstractButton *button(const char *name) const
    {
        return view->findChild<QAbstractButton *>(QLatin1String(name));
    }

    bool examplesEnabled() const
    {
        return view->findChild<QWidget *>(QStringLiteral("examples"))->isEnabled();
    }

    void save(const QString &name) const
    {
        // Laid out as it will be on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view->window()->grab().save(qttest::outputPath(QStringLiteral("home-%1.png").arg(name)));
    }

    test::FakeOllamaServer local;
    AppModelHarness h;
    HomeView *view = nullptr;
};

QString displayName(const std::string &model)
{
    return QString::fromStdString(ModelCatalog::info(model).displayName);
}

} // namespace

TEST(HomeView, TheCardShowsCheckingFirstThenTheStateOfTheSetup)
{
    struct Case
    {
        const char *name;
        std::string model;
        bool key;
        Installed installed;
        HomeView::CardState state;
        // The state's sentence: the "Ready · …" line or the text under "Set up AI".
        QString sentence;
    };
    const Case cases[] = {
        {"default-without-key", "claude-opus-5", false, std::nullopt,
         HomeView::CardState::nothingFound,
         QStringLiteral("Already have Ollama? Open it and check for local models.")},
        {"local-installed", "local:qwen3:8b", false, std::vector<std::string>{"qwen3:8b"},
         HomeView::CardState::ready, QStringLiteral("Ready · ") + displayName("local:qwen3:8b")},
        {"local-server-down", "local:qwen3:8b", false, std::nullopt,
         HomeView::CardState::nothingFound,
         QStringLiteral("Your local model isn’t available. Open Ollama, then check again.")},
        {"remote-with-key-server-down", "claude-opus-5", true, std::nullopt,
         HomeView::CardState::ready, QStringLiteral("Ready · ") + displayName("claude-opus-5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = std::make_shared<test::Pause>();
        Home home(optionsFor(c.model, c.key), c.installed, held);
        // The view's check is the one the fake holds.
        ASSERT_TRUE(held->waitUntilReached());
        const bool readyAtOnce = c.key;
        EXPECT_EQ(home.view->cardState(), HomeView::CardState::checking);
        EXPECT_TRUE(home.view->findChild<QWidget *>(QStringLiteral("checking"))->isVisible());
        EXPECT_FALSE(home.examplesEnabled());
        // The title reads ready at once only for a model that needs no check to be ready.
        EXPECT_EQ(home.accessibleText("title"),
                  readyAtOnce ? QStringLiteral("What would you like help with?")
                              : QStringLiteral("Let’s get you started."));

        held->release();
        ASSERT_TRUE(home.checked());
        EXPECT_EQ(home.view->cardState(), c.state);
        const bool ready = c.state == HomeView::CardState::ready;
        EXPECT_EQ(home.examplesEnabled(), ready);
        EXPECT_EQ(home.accessibleText("title"),
                  ready ? QStringLiteral("What would you like help with?")
                        : QStringLiteral("Let’s get you started."));
        EXPECT_EQ(ready ? home.text("readyText") : home.accessibleText("nothingText"), c.sentence);
        EXPECT_FALSE(home.view->findChild<QWidget *>(QStringLiteral("checking"))->isVisible());
        home.save(QString::fromLatin1(c.name));
    }
}

TEST(HomeView, TheCheckAsksTheLocalServerAtTheEngineAddress)
{
    // With the address overridden, the default address is not where the installed model is.
    Home home(optionsFor("local:qwen3:8b", false), std::vector<std::string>{"qwen3:8b"});
    ASSERT_TRUE(home.checked());
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::ready);
    bool asked = false;
    for (const test::ReceivedRequest &request : home.local.requests())
        asked = asked || (request.method == "GET" && request.path == "/api/tags");
    EXPECT_TRUE(asked);
}

TEST(HomeView, AnotherInstalledModelIsOfferedAndUsingItMakesTheCardReady)
{
    Home home(optionsFor("local:llama3", false), std::vector<std::string>{"qwen3:8b"});
    ASSERT_TRUE(home.checked());
    ASSERT_EQ(home.view->cardState(), HomeView::CardState::localModelAvailable);
    QAbstractButton *use = home.button("useLocal");
    EXPECT_EQ(use->text(), QStringLiteral("Use ") + displayName("local:qwen3:8b") +
                               QStringLiteral(" — no API key"));
    home.save(QStringLiteral("local-available"));

    const auto listings = [&] {
        const std::vector<test::ReceivedRequest> requests = home.local.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const test::ReceivedRequest &request) {
                                 return request.method == "GET" && request.path == "/api/tags";
                             });
    };
    const auto listedBefore = listings();
    use->click();
    ASSERT_TRUE(home.h.waitFor([&] { return home.h.model->settings().model == "local:qwen3:8b"; }));
    // The new model is checked afresh: the server is asked again (the check may already have
    // ended by now, so the request is what shows it).
    ASSERT_TRUE(home.h.waitFor([&] { return listings() > listedBefore; }));
    ASSERT_TRUE(home.checked());
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::ready);
    EXPECT_TRUE(home.examplesEnabled());
}

TEST(HomeView, CheckAgainFindsAServerThatWasNotThereBefore)
{
    Home home(optionsFor("local:qwen3:8b", false), std::vector<std::string>{});
    ASSERT_TRUE(home.checked());
    ASSERT_EQ(home.view->cardState(), HomeView::CardState::nothingFound);

    home.local.setInstalled({"qwen3:8b"});
    home.button("checkAgain")->click();
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::checking);
    ASSERT_TRUE(home.checked());
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::ready);
}

TEST(HomeView, ACheckOvertakenByAModelChangeChangesNothing)
{
    Home home(optionsFor("claude-opus-5", true), std::vector<std::string>{});
    ASSERT_TRUE(home.checked());
    // The first check never gets its answer before the model changes; the second one waits
    // until the test lets it answer with an installed model.
    auto first = std::make_shared<test::Pause>();
    auto second = std::make_shared<test::Pause>();
    const std::string tags = R"({"models":[{"name":"qwen3:8b","model":"qwen3:8b"}]})";
    for (const auto &pause : {first, second})
        home.local.server().enqueue("GET", "/api/tags",
                                    test::ScriptedReply::streamed(200)
                                        .header("content-type", "application/json")
                                        .pause(pause)
                                        .write(tags));
    // The window was shown before the replies were queued: look again.
    home.h.model->closeWindow("home");
    QSignalSpy ended(home.view, &HomeView::checkFinished);
    home.h.model->showHome();
    ASSERT_TRUE(test::serveUntilReached(*first));

    ASSERT_TRUE(home.h.update([](AppSettings &s) { s.model = "local:qwen3:8b"; }));
    ASSERT_TRUE(test::serveUntilReached(*second));
    // The first check gives up and its (empty) answer is dropped: still checking.
    ASSERT_TRUE(home.h.waitFor([&] { return !ended.isEmpty(); }));
    EXPECT_TRUE(home.view->isChecking());
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::checking);

    second->release();
    first->release();
    ASSERT_TRUE(home.checked());
    EXPECT_EQ(home.view->cardState(), HomeView::CardState::ready);
    ASSERT_EQ(home.view->localModels().size(), 1u);
    EXPECT_EQ(home.view->localModels().front().id, "local:qwen3:8b");
}

TEST(HomeView, AnExampleFillsThePanelInputAndSendsNothing)
{
    Home home(optionsFor("claude-opus-5", true), std::vector<std::string>{});
    ASSERT_TRUE(home.checked());
    const QList<QAbstractButton *> examples =
        home.view->findChildren<QAbstractButton *>(QStringLiteral("example"));
    ASSERT_EQ(examples.size(), qsizetype(HomeView::examples().size()));
    for (qsizetype i = 0; i < examples.size(); ++i) {
        const HomeView::Example &example = HomeView::examples()[size_t(i)];
        SCOPED_TRACE(example.title);
        EXPECT_EQ(examples[i]->text(), QString::fromUtf8(example.title));
        examples[i]->click();
        EXPECT_EQ(home.h.model->chat().input(), QString::fromUtf8(example.prompt));
        EXPECT_TRUE(home.h.views->askPanel().isVisible());
    }
    EXPECT_TRUE(home.h.model->chat().items().empty());
    EXPECT_TRUE(home.h.modelServer.requests().empty());
}

TEST(HomeView, TheTipsFollowTheShortcutSettings)
{
    Home home(optionsFor("claude-opus-5", true), std::vector<std::string>{});
    const HotkeySpec ask{.keyCode = 0, .modifiers = 256 + 512};
    const HotkeySpec dictate{.keyCode = 2, .modifiers = 2048 + 4096};
    ASSERT_TRUE(home.h.update([&](AppSettings &s) {
        s.askHotkey = ask;
        s.dictateHotkey = dictate;
    }));
    EXPECT_EQ(home.text("askTip"),
              QStringLiteral("Open Ondrix from your applications menu to return here. Press ") +
                  QString::fromStdString(hotkeyText(ask)) +
                  QStringLiteral(" anywhere for a quick chat."));
    EXPECT_EQ(home.text("dictateTip"), QStringLiteral("Dictation: ") +
                                           QString::fromStdString(hotkeyText(dictate)) +
                                           QStringLiteral(" starts and finishes. Esc cancels "
                                                          "without pasting."));
}

TEST(HomeView, ItsButtonsOpenTheirWindows)
{
    struct Case
    {
        const char *button;
        const char *window;
        std::optional<SettingsTab> tab;
    };
    const Case cases[] = {
        {"Settings", "settings", SettingsTab::general},
        {"Screen & microphone access", "settings", SettingsTab::permissions},
        {"Connected apps", "settings", SettingsTab::integrations},
        {"Tasks", "tasks", std::nullopt},
        {"Automations", "automations", std::nullopt},
    };
    Home home(optionsFor("claude-opus-5", true), std::vector<std::string>{});
    QAbstractButton *more = home.button("moreToggle");
    EXPECT_FALSE(
        home.view->findChild<QWidget *>(QStringLiteral("moreButtons"))->isVisibleTo(home.view));
    more->click();
    EXPECT_TRUE(
        home.view->findChild<QWidget *>(QStringLiteral("moreButtons"))->isVisibleTo(home.view));
    home.save(QStringLiteral("more-tools"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        home.h.model->closeWindow(c.window);
        QPushButton *button = nullptr;
        for (QPushButton *found : home.view->findChildren<QPushButton *>()) {
            if (found->text() == QLatin1String(c.button))
                button = found;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        QWidget *window = home.h.views->windows().window(c.window);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        if (c.tab) {
            EXPECT_EQ(home.h.model->settingsTab(), *c.tab);
        }
    }
}

TEST(HomeView, ALocalModelWithAVeryLongNameIsOfferedCutInItsMiddle)
{
    const std::string installed = "qwen3:" + std::string(294, 'q');
    Home home(optionsFor("local:llama3", false), std::vector<std::string>{installed});
    ASSERT_TRUE(home.checked());
    ASSERT_EQ(home.view->cardState(), HomeView::CardState::localModelAvailable);
    QAbstractButton *use = home.button("useLocal");
    const QString whole = QStringLiteral("Use ") + displayName("local:" + installed) +
                          QStringLiteral(" — no API key");
    EXPECT_TRUE(use->text().contains(QChar(0x2026)));
    EXPECT_TRUE(use->text().endsWith(QStringLiteral(" — no API key")));
    EXPECT_EQ(use->accessibleName(), whole);
    EXPECT_LT(use->sizeHint().width(), 500);
    home.save(QStringLiteral("local-available-long-name"));
}
