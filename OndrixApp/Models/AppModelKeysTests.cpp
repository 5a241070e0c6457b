// The model's provider commands offscreen, over a real engine and the loopback model services:
// what a connect publishes and stores, and what saving, masking and checking keys do; the windows
// while the keyring keeps them waiting; one listing of the local models for every window.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/AskHeader.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixApp/Windows/Home/HomeView.h"
#include "OndrixApp/Windows/Onboarding/OnboardingView.h"
#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "tests/support/AppModelHarness.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

constexpr const char *kOpenRouterKey = "sk-or-v1-0123456789abcdef";

size_t requestsTo(const std::vector<test::ReceivedRequest> &requests, const std::string &path)
{
    return size_t(std::count_if(requests.begin(), requests.end(),
                                [&](const test::ReceivedRequest &r) { return r.path == path; }));
}

} // namespace

TEST(AppModelKeys, AConnectPublishesTheProvidersModelsAndSelectsTheChosenOne)
{
    AppModelHarness h;
    h.model->start(); // the selected model comes back through the settings observer
    int keyAnnouncements = 0;
    QObject::connect(h.model.get(), &AppModel::keysChanged, [&] { ++keyAnnouncements; });
    h.openRouter.setModels({"m1", "m2", "m3:free"});

    const AppModel::ProviderConnection connected = qttest::awaitTask(
        h.model->connectProvider(Provider::openRouter(), kOpenRouterKey, std::nullopt));
    EXPECT_TRUE(connected.ok);
    EXPECT_EQ(connected.message, "✓ Connected to OpenRouter — 3 models available. Using m1. 1 of "
                                 "them are free — pick one under “Free models” below.");
    EXPECT_EQ(keyAnnouncements, 1);
    ASSERT_EQ(h.model->providerModels().count("openrouter"), 1u);
    EXPECT_EQ(h.model->providerModels().at("openrouter").size(), 3u);
    EXPECT_TRUE(h.waitFor([&] { return h.model->settings().model == "openrouter:m1"; }));
    EXPECT_EQ(h.model->maskedKey(SecretKey::openRouterAPIKey), "sk-o…cdef");

    // A later connect replaces the provider's list; the messages provider switches to the
    // catalogue's default model and lists no provider models of its own.
    h.openRouter.setModels({"m9"});
    EXPECT_TRUE(
        qttest::awaitTask(h.model->connectProvider(Provider::openRouter(), "", std::nullopt)).ok);
    EXPECT_EQ(h.model->providerModels().at("openrouter").size(), 1u);
    EXPECT_EQ(keyAnnouncements, 1); // nothing was pasted, nothing saved
    EXPECT_TRUE(
        qttest::awaitTask(h.model->connectProvider(Provider::anthropic(),
                                                   "sk-ant-api03-0123456789abcdef", std::nullopt))
            .ok);
    EXPECT_TRUE(h.waitFor([&] { return h.model->settings().model == "claude-opus-5"; }));
    EXPECT_EQ(h.model->providerModels().count("anthropic"), 0u);
}

TEST(AppModelKeys, TheAddressGivenWithAConnectIsStoredTrimmedAndUsedByThatConnect)
{
    AppModelHarness h;
    test::FakeChatCompletionsServer custom;
    custom.setModels({"qwen"});
    const std::string address = custom.baseURL();

    // The listing must already see the new address, though the settings are saved on a worker.
    const AppModel::ProviderConnection connected =
        qttest::awaitTask(h.model->connectProvider(Provider::custom(), "", " \t" + address + "  "));
    EXPECT_TRUE(connected.ok) << connected.message;
    EXPECT_EQ(requestsTo(custom.requests(), custom.modelsPath()), 1u);
    EXPECT_EQ(h.engine->settings()->current().customProviderBaseURL, address);

    // A failed connect keeps the address it was given.
    custom.setAcceptedKey("a-key-that-was-never-pasted");
    const AppModel::ProviderConnection refused =
        qttest::awaitTask(h.model->connectProvider(Provider::custom(), "", address + "/"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.starts_with("Saved, but Custom")) << refused.message;
    EXPECT_EQ(h.engine->settings()->current().customProviderBaseURL, address + "/");
}

TEST(AppModelKeys, OnlySavingTheIntegrationKeyReloadsTheConnections)
{
    AppModelHarness h;
    h.integrations.script(
        "GET", "connected_accounts",
        test::FakeIntegrationService::json(
            R"({"items":[{"id":"ca_1","toolkit":{"slug":"gmail"},"status":"ACTIVE"}]})"));
    int keyAnnouncements = 0;
    QObject::connect(h.model.get(), &AppModel::keysChanged, [&] { ++keyAnnouncements; });

    EXPECT_EQ(qttest::awaitTask(h.model->saveKey(kOpenRouterKey, SecretKey::openRouterAPIKey)),
              std::nullopt);
    EXPECT_EQ(qttest::awaitTask(h.model->saveKey("ck_0123456789abcdef", SecretKey::composioAPIKey)),
              std::nullopt);
    EXPECT_EQ(keyAnnouncements, 2);
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().size() == 1; }));
    EXPECT_EQ(h.integrations.requests().size(), 1u);

    // "Remove key": an empty text deletes it.
    EXPECT_EQ(qttest::awaitTask(h.model->saveKey("", SecretKey::openRouterAPIKey)), std::nullopt);
    EXPECT_EQ(h.secrets->get(SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(h.model->maskedKey(SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(keyAnnouncements, 3);
    // A key the sanitizer refuses is not stored and not announced.
    EXPECT_TRUE(qttest::awaitTask(
        h.model->saveKey("sk-ant-api03-0123456789abcdef", SecretKey::openRouterAPIKey)));
    EXPECT_EQ(h.secrets->get(SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(keyAnnouncements, 3);
}

TEST(AppModelKeys, ALocalModelIsReadyWithoutAskingItsServerARemoteOneNeedsItsKey)
{
    AppModelHarness::Options options;
    options.settings.model = "local:llama3.2";
    AppModelHarness h(options);
    EXPECT_TRUE(h.model->modelReady());
    EXPECT_TRUE(h.ollama.requests().empty());

    h.model->start();
    ASSERT_TRUE(h.update([](AppSettings &s) { s.model = "openrouter:m1"; }));
    EXPECT_FALSE(h.model->modelReady());
    // A key stored from outside counts once the keys are read again (as a change of the model
    // does).
    h.secrets->set(std::string(kOpenRouterKey), SecretKey::openRouterAPIKey);
    h.model->refreshKeys();
    EXPECT_TRUE(h.waitFor([&] { return h.model->modelReady(); }));
}

TEST(AppModelKeys, TheLocalServersModelsEndTheOfferedList)
{
    AppModelHarness h;
    h.ollama.setInstalled({"qwen3", "llama3.2"});
    h.model->refreshLocalModels();
    ASSERT_TRUE(h.waitFor([&] { return h.model->localModels().size() == 2; }));

    const std::vector<ModelInfo> offered = h.model->availableModels();
    ASSERT_EQ(offered.size(), ModelCatalog::all().size() + 2);
    EXPECT_EQ(offered[offered.size() - 2].id, "local:llama3.2");
    EXPECT_EQ(offered.back().id, "local:qwen3");
}

TEST(AppModelKeys, TestingTheAnthropicKeySaysWhyItFails)
{
    AppModelHarness::Options options;
    options.keys.clear();
    AppModelHarness h(options);
    const std::optional<std::string> missing = qttest::awaitTask(h.model->testAnthropicKey());
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("Anthropic"), std::string::npos) << *missing;

    h.modelServer.setAcceptedKey("sk-ant-api03-the-right-one");
    h.secrets->set(std::string("sk-ant-api03-a-wrong-one"), SecretKey::anthropicAPIKey);
    const std::optional<std::string> refused = qttest::awaitTask(h.model->testAnthropicKey());
    ASSERT_TRUE(refused);
    EXPECT_NE(*refused, *missing);

    h.secrets->set(std::string("sk-ant-api03-the-right-one"), SecretKey::anthropicAPIKey);
    EXPECT_EQ(qttest::awaitTask(h.model->testAnthropicKey()), std::nullopt);
}

TEST(AppModelKeys, AKeyringThatWaitsHoldsNoWindow)
{
    AppModelHarness::Options options;
    options.gatedSecrets = true; // a locked keyring: every call waits until the test opens it
    AppModelHarness h(options);
    h.model->start();
    ASSERT_TRUE(h.waitFor([&] { return h.gate->waiting() > 0; }));
    AppWindows &windows = h.views->windows();
    const auto paints = [](QWidget *window) { return !window->grab().isNull(); };

    // The ask panel shows the last known state (no key yet) and answers its buttons.
    h.model->showAsk(false);
    AskView *ask = h.views->askPanel().findChild<AskView *>();
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->modelReady());
    EXPECT_TRUE(paints(ask));
    ask->findChild<QPushButton *>(QStringLiteral("connectModelButton"))->click();
    ASSERT_NE(windows.window("settings"), nullptr);
    EXPECT_TRUE(windows.window("settings")->isVisible());

    // The provider form starts a check, which waits at the keyring, and says so.
    ProviderConnectForm *form = windows.window("settings")->findChild<ProviderConnectForm *>();
    ASSERT_NE(form, nullptr);
    form->findChild<QLineEdit *>(QStringLiteral("keyField"))
        ->setText(QStringLiteral("sk-ant-api03-0123456789abcdef"));
    form->findChild<QPushButton *>(QStringLiteral("mainButton"))->click();
    EXPECT_TRUE(form->isWorking());
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("statusLine"))->text(),
              QStringLiteral("Checking with Anthropic…"));
    EXPECT_TRUE(paints(windows.window("settings")));

    // The home window opens, paints and answers its toggle.
    h.model->showHome();
    HomeView *home = windows.window("home")->findChild<HomeView *>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(paints(windows.window("home")));
    QWidget *moreTools = home->findChild<QWidget *>(QStringLiteral("moreButtons"));
    EXPECT_FALSE(moreTools->isVisibleTo(home));
    home->findChild<QAbstractButton *>(QStringLiteral("moreToggle"))->click();
    EXPECT_TRUE(moreTools->isVisibleTo(home));
    EXPECT_FALSE(h.model->keysRead());
    EXPECT_GT(h.gate->waiting(), 0u);

    // Opened, the keyring's answers arrive: the stored key makes the model ready everywhere.
    h.gate->open();
    ASSERT_TRUE(h.waitFor([&] { return ask->modelReady(); }));
    ASSERT_TRUE(h.waitFor([&] { return !form->isWorking(); }));
    EXPECT_EQ(h.model->maskedKey(SecretKey::anthropicAPIKey), "sk-an…cdef");
    ASSERT_TRUE(h.waitFor([&] { return !home->isChecking(); }));
    EXPECT_TRUE(home->isReady());
}

TEST(AppModelKeys, EveryWindowListsTheLocalModelsOfTheEnginesServer)
{
    // The engine's local server is on a port of its own; the harness's default one lists
    // something else, which no window may show.
    test::FakeOllamaServer engines({"qwen3:8b", "llama3.2"});
    AppModelHarness::Options options;
    options.localServer = engines.baseURL();
    AppModelHarness h(options);
    h.ollama.setInstalled({"elsewhere"});
    const std::vector<std::string> expected = {"local:llama3.2", "local:qwen3:8b"};
    const auto ids = [](const std::vector<ModelInfo> &models) {
        std::vector<std::string> ids;
        for (const ModelInfo &model : models)
            ids.push_back(model.id);
        return ids;
    };

    // The ask panel's model menu, from the listing at start.
    h.model->start();
    ASSERT_TRUE(h.waitFor([&] { return h.model->localModels().size() == 2; }));
    h.model->showAsk(false);
    AskView *ask = h.views->askPanel().findChild<AskView *>();
    ASSERT_NE(ask, nullptr);
    std::vector<std::string> menu;
    for (QAction *action : ask->header()->modelMenu()->actions()) {
        const QString text = action->text();
        if (text.endsWith(QStringLiteral(" (local, free)")))
            menu.push_back("local:" + text.chopped(14).toStdString());
    }
    std::sort(menu.begin(), menu.end());
    EXPECT_EQ(menu, expected);

    // The home window's check.
    h.model->showHome();
    HomeView *home = h.views->windows().window("home")->findChild<HomeView *>();
    ASSERT_TRUE(h.waitFor([&] { return !home->isChecking(); }));
    EXPECT_EQ(ids(home->localModels()), expected);

    // The onboarding's search.
    h.model->showOnboarding();
    OnboardingView *guide = h.views->windows().window("onboarding")->findChild<OnboardingView *>();
    guide->findLocalModels();
    ASSERT_TRUE(h.waitFor([&] { return !guide->localModels().empty(); }));
    EXPECT_EQ(ids(guide->localModels()), expected);

    EXPECT_TRUE(h.ollama.requests().empty());
}
