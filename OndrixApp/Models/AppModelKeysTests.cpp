// The model's provider commands offscreen, over a real engine and the loopback model services:
// what a connect publishes and stores, and what saving, masking and checking keys do.

#include "OndrixApp/Models/AppModel.h"
#include "tests/support/AppModelHarness.h"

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

    EXPECT_EQ(h.model->saveKey(kOpenRouterKey, SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(h.model->saveKey("ck_0123456789abcdef", SecretKey::composioAPIKey), std::nullopt);
    EXPECT_EQ(keyAnnouncements, 2);
    ASSERT_TRUE(h.waitFor([&] { return h.model->connections().size() == 1; }));
    EXPECT_EQ(h.integrations.requests().size(), 1u);

    // "Remove key": an empty text deletes it.
    EXPECT_EQ(h.model->saveKey("", SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(h.secrets->get(SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(h.model->maskedKey(SecretKey::openRouterAPIKey), std::nullopt);
    EXPECT_EQ(keyAnnouncements, 3);
    // A key the sanitizer refuses is not stored and not announced.
    EXPECT_TRUE(h.model->saveKey("sk-ant-api03-0123456789abcdef", SecretKey::openRouterAPIKey));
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
    h.secrets->set(std::string(kOpenRouterKey), SecretKey::openRouterAPIKey);
    EXPECT_TRUE(h.model->modelReady());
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
