// Connecting providers against the loopback model services, with a real engine over a temporary
// data folder: the outcome sentences, which failure wins, and what is stored.

#include "OndrixApp/Services/ProviderKeys.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "OndrixCore/Storage/SecretSanitizer.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakeTools.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

using test::FakeChatCompletionsServer;
using test::FakeMessagesServer;

constexpr const char *kOpenRouterKey = "sk-or-v1-0123456789abcdef";
constexpr const char *kAnthropicKey = "sk-ant-api03-0123456789abcdef";

// A secret store in front of a memory one that can refuse writes or lose them.
class UnreliableSecretStore final : public SecretStore
{
public:
    enum class Mode { reliable, failing, losing };

    std::optional<std::string> get(SecretKey key) override { return m_memory.get(key); }
    void set(std::optional<std::string> value, SecretKey key) override
    {
        ++writes;
        if (mode == Mode::failing)
            throw Error("The keyring is locked.");
        if (mode == Mode::losing)
            return;
        m_memory.set(std::move(value), key);
    }

    Mode mode = Mode::reliable;
    int writes = 0;

private:
    InMemorySecretStore m_memory;
};

class ProviderKeysTest : public ::testing::Test
{
protected:
    std::unique_ptr<OndrixEngine> makeEngine()
    {
        return std::make_unique<OndrixEngine>(AppPaths(), secrets, std::nullopt,
                                              std::make_shared<URLSessionTransport>(),
                                              std::make_shared<test::RecordingApprover>(true));
    }

    size_t modelListings() const
    {
        size_t count = 0;
        for (const auto &request : openRouter.requests())
            count += request.path == openRouter.modelsPath();
        return count;
    }

    test::TempDir dir;
    test::ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    test::ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    FakeMessagesServer messages;
    test::ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", messages.baseURL().c_str()};
    FakeChatCompletionsServer openRouter;
    test::ScopedEnv openRouterURL{"ONDRIX_OPENROUTER_BASE_URL", openRouter.baseURL().c_str()};
    std::shared_ptr<UnreliableSecretStore> secrets = std::make_shared<UnreliableSecretStore>();
};

TEST_F(ProviderKeysTest, ASuccessfulConnectNamesTheCountTheChosenModelAndTheFreeOnes)
{
    const std::vector<std::string> twelve = {"m1", "m2", "m3", "m4",       "m5",       "m6",
                                             "m7", "m8", "m9", "m10:free", "m11:free", "m12:free"};
    struct Case
    {
        const char *name;
        const Provider &provider;
        std::vector<std::string> listed;
        const char *key;
        std::string message;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"twelve, three free", Provider::openRouter(), twelve, kOpenRouterKey,
         "✓ Connected to OpenRouter — 12 models available. Using m1. 3 of them are free — pick "
         "one under “Free models” below.",
         "openrouter:m1"},
        {"one",
         Provider::openRouter(),
         {"only-model"},
         kOpenRouterKey,
         "✓ Connected to OpenRouter — 1 model available. Using only-model.",
         "openrouter:only-model"},
        {"nothing to recommend",
         Provider::openRouter(),
         {},
         kOpenRouterKey,
         "✓ Connected to OpenRouter — 0 models available. Using a model.",
         std::nullopt},
        {"the messages provider",
         Provider::anthropic(),
         {},
         kAnthropicKey,
         "✓ Connected to Anthropic (Claude) — " + std::to_string(ModelCatalog::all().size()) +
             " models available. Using Claude Opus 5.",
         std::string(ModelCatalog::defaultModelID)},
    };
    const auto engine = makeEngine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openRouter.setModels(c.listed);
        const ProviderKeys::Outcome outcome =
            ProviderKeys::connect(*engine, c.provider, std::string("  ") + c.key + "\n");
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.chosenModel, c.chosen);
        EXPECT_TRUE(outcome.keySaved);
        EXPECT_EQ(secrets->get(*c.provider.secret), c.key);
        if (c.provider.kind == Provider::Kind::openAICompatible) {
            ASSERT_TRUE(outcome.providerModels);
            EXPECT_EQ(outcome.providerModels->size(), c.listed.size());
        } else {
            EXPECT_FALSE(outcome.providerModels);
        }
    }
}

TEST_F(ProviderKeysTest, TheFirstFailureInOrderIsTheOneReported)
{
    using Mode = UnreliableSecretStore::Mode;
    // Every row also sets up each later failure, so the row's own must win.
    struct Case
    {
        const char *name;
        std::string pasted;
        Mode store;
        std::string message;
        bool listed;
    };
    const std::string badKey = "sk-ant-api03-0123456789abcdef";
    const Case cases[] = {
        {"the sanitizer's objection", badKey, Mode::failing,
         *SecretSanitizer::problem(badKey, SecretKey::openRouterAPIKey), false},
        {"a store that refuses", kOpenRouterKey, Mode::failing,
         "Couldn't save the key: The keyring is locked.", false},
        {"a store that loses the key", kOpenRouterKey, Mode::losing,
         "The key didn't save correctly. Please try again.", false},
        {"no key at all", " \t ", Mode::reliable, "Paste your OpenRouter key first.", false},
        {"a refused listing", kOpenRouterKey, Mode::reliable,
         "Saved, but OpenRouter didn't accept it: ", true},
    };
    openRouter.setAcceptedKey("sk-or-v1-another-accepted-key");
    const auto engine = makeEngine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        secrets->mode = Mode::reliable;
        secrets->set(std::nullopt, SecretKey::openRouterAPIKey);
        secrets->mode = c.store;
        const size_t listingsBefore = modelListings();

        const ProviderKeys::Outcome outcome =
            ProviderKeys::connect(*engine, Provider::openRouter(), c.pasted);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.message.starts_with(c.message)) << outcome.message;
        EXPECT_EQ(modelListings() - listingsBefore, c.listed ? 1u : 0u);
        EXPECT_FALSE(outcome.chosenModel);
        EXPECT_FALSE(outcome.providerModels);
    }
    // A key the provider refused stays saved, and the reason follows the sentence.
    const ProviderKeys::Outcome refused =
        ProviderKeys::connect(*engine, Provider::openRouter(), kOpenRouterKey);
    EXPECT_GT(refused.message.size(),
              std::string("Saved, but OpenRouter didn't accept it: ").size());
    EXPECT_TRUE(refused.keySaved);
    EXPECT_EQ(secrets->get(SecretKey::openRouterAPIKey), kOpenRouterKey);
}

TEST_F(ProviderKeysTest, BlankPasteConnectsWithTheStoredKeyWithoutWritingIt)
{
    secrets->set(std::string(kOpenRouterKey), SecretKey::openRouterAPIKey);
    secrets->writes = 0;
    openRouter.setModels({"m1"});
    openRouter.setAcceptedKey(std::string(kOpenRouterKey));
    const auto engine = makeEngine();

    const ProviderKeys::Outcome outcome =
        ProviderKeys::connect(*engine, Provider::openRouter(), "   \t");
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_FALSE(outcome.keySaved);
    EXPECT_EQ(secrets->writes, 0);
    EXPECT_EQ(secrets->get(SecretKey::openRouterAPIKey), kOpenRouterKey);
}

TEST_F(ProviderKeysTest, AnEmptyKeyDeletesTheStoredOne)
{
    for (const char *pasted : {"", "  \n\t "}) {
        SCOPED_TRACE(testing::PrintToString(pasted));
        secrets->set(std::string(kOpenRouterKey), SecretKey::openRouterAPIKey);
        EXPECT_EQ(ProviderKeys::store(*secrets, pasted, SecretKey::openRouterAPIKey), std::nullopt);
        EXPECT_EQ(secrets->get(SecretKey::openRouterAPIKey), std::nullopt);
    }
}

TEST(ProviderKeys, MasksKeysLongerThanEightCharactersShowingAThirdOfThemAtMost)
{
    struct Case
    {
        std::optional<std::string> stored;
        std::optional<std::string> masked;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"12345678", std::nullopt},
        {"123456789", "12…9"},
        {"1234567890", "12…0"},
        {"123456789012", "12…12"},
        {"sk-ant-api03-abcdefWXYZ", "sk-a…XYZ"},
        {"sk-or-v1-0123456789abcdef", "sk-o…cdef"},
        {"sk-ant-api03-0123456789abcdefghijklmn", "sk-ant-…klmn"},
        {"sk-ant-api03-0123456789abcdefghij", "sk-ant-…ghij"},
        {"sk-ant-api03-0123456789abcdefghi", "sk-ant…fghi"},
        // Characters as people see them: an accented letter of two code points is one.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
         "e\u0301e\u0301…e\u0301"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        const std::optional<std::string> masked = ProviderKeys::masked(c.stored);
        EXPECT_EQ(masked, c.masked);
        if (c.stored && masked) {
            EXPECT_LE(3 * (graphemeCount(*masked) - 1), graphemeCount(*c.stored));
        }
    }
}

TEST_F(ProviderKeysTest, ALocalModelIsReadyEvenWithItsServerDownARemoteOneNeedsItsKey)
{
    const auto engine = makeEngine();
    const auto hasKey = [&](const Provider &provider) { return engine->hasKey(provider); };
    // Nothing listens on the local server's port in the test; readiness does not ask it.
    EXPECT_TRUE(ProviderKeys::modelReady("local:llama3.2", hasKey));
    EXPECT_FALSE(ProviderKeys::modelReady("openrouter:m1", hasKey));
    EXPECT_FALSE(ProviderKeys::modelReady("claude-opus-5", hasKey));
    secrets->set(std::string(kOpenRouterKey), SecretKey::openRouterAPIKey);
    EXPECT_TRUE(ProviderKeys::modelReady("openrouter:m1", hasKey));
    EXPECT_TRUE(openRouter.requests().empty());
}

TEST(ProviderKeys, OffersTheCatalogueThenProvidersInTableOrderThenTheSelectionThenLocalModels)
{
    const ModelInfo groqModel = ModelCatalog::remote(Provider::groq(), "llama-70b");
    const ModelInfo openAIModel = ModelCatalog::remote(Provider::openAI(), "gpt-5");
    const ModelInfo shared = ModelCatalog::remote(Provider::openAI(), "gpt-5-mini");
    const ModelInfo local = ModelCatalog::local("llama3.2");
    const std::map<std::string, std::vector<ModelInfo>> providerModels = {
        {"groq", {groqModel, shared}},
        {"openai", {openAIModel, shared}},
        {"anthropic", {ModelCatalog::remote(Provider::openAI(), "not-offered")}},
    };

    const auto ids = [&](std::string_view selected) {
        std::vector<std::string> result;
        for (const ModelInfo &model :
             ProviderKeys::availableModels(selected, providerModels, {local}))
            result.push_back(model.id);
        return result;
    };
    std::vector<std::string> expected;
    for (const ModelInfo &model : ModelCatalog::all())
        expected.push_back(model.id);
    expected.insert(expected.end(), {openAIModel.id, shared.id, groqModel.id, shared.id});

    struct Case
    {
        const char *selected;
        std::vector<std::string> added;
    };
    const Case cases[] = {
        {"claude-opus-5", {}},  {"openai:gpt-5", {}},        {"xai:grok-9", {"xai:grok-9"}},
        {"local:llama3.2", {}}, {"local:not-installed", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        std::vector<std::string> want = expected;
        want.insert(want.end(), c.added.begin(), c.added.end());
        want.push_back(local.id);
        EXPECT_EQ(ids(c.selected), want);
    }
}

} // namespace
} // namespace ondrix
