#include "OndrixCore/Anthropic/Provider.h"

#include <gtest/gtest.h>
#include <set>

using namespace ondrix;

TEST(Provider, AllListsTheNineRemoteRowsInDisplayOrder)
{
    std::vector<std::string> ids;
    for (const Provider &row : Provider::all())
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"anthropic", "openai", "gemini", "xai", "deepseek",
                                             "mistral", "groq", "openrouter", "custom"}));
}

TEST(Provider, RowsDescribeAccessAndKeys)
{
    struct Case
    {
        const Provider &row;
        Provider::Kind kind;
        const char *baseURL;
        std::optional<SecretKey> secret;
        std::optional<std::string> keyPrefix;
        const char *tokenParameter;
        bool effort;
    };
    using K = Provider::Kind;
    const Case cases[] = {
        {Provider::anthropic(), K::anthropic, "https://api.anthropic.com",
         SecretKey::anthropicAPIKey, "sk-ant-", "max_tokens", true},
        {Provider::openAI(), K::openAICompatible, "https://api.openai.com/v1",
         SecretKey::openAIAPIKey, "sk-", "max_completion_tokens", true},
        {Provider::gemini(), K::openAICompatible,
         "https://generativelanguage.googleapis.com/v1beta/openai", SecretKey::geminiAPIKey, "AIza",
         "max_tokens", true},
        {Provider::xai(), K::openAICompatible, "https://api.x.ai/v1", SecretKey::xaiAPIKey, "xai-",
         "max_tokens", false},
        {Provider::deepseek(), K::openAICompatible, "https://api.deepseek.com/v1",
         SecretKey::deepseekAPIKey, "sk-", "max_tokens", false},
        {Provider::mistral(), K::openAICompatible, "https://api.mistral.ai/v1",
         SecretKey::mistralAPIKey, std::nullopt, "max_tokens", false},
        {Provider::groq(), K::openAICompatible, "https://api.groq.com/openai/v1",
         SecretKey::groqAPIKey, "gsk_", "max_tokens", false},
        {Provider::openRouter(), K::openAICompatible, "https://openrouter.ai/api/v1",
         SecretKey::openRouterAPIKey, "sk-or-", "max_tokens", false},
        {Provider::custom(), K::openAICompatible, "http://127.0.0.1:1234/v1",
         SecretKey::customAPIKey, std::nullopt, "max_tokens", false},
        {Provider::local(), K::local, "http://127.0.0.1:11434", std::nullopt, std::nullopt,
         "max_tokens", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.id);
        EXPECT_EQ(c.row.kind, c.kind);
        EXPECT_EQ(c.row.baseURL, c.baseURL);
        EXPECT_EQ(c.row.secret, c.secret);
        EXPECT_EQ(c.row.keyPrefix, c.keyPrefix);
        EXPECT_EQ(c.row.tokenParameter, c.tokenParameter);
        EXPECT_EQ(c.row.supportsReasoningEffort, c.effort);
        EXPECT_EQ(c.row.keyURL.rfind("https://", 0), 0u);
        EXPECT_FALSE(c.row.blurb.empty());
    }
    EXPECT_EQ(Provider::anthropic().keyURL, "https://console.anthropic.com/settings/keys");
    EXPECT_EQ(Provider::local().name, "Local (Ollama)");
    EXPECT_EQ(Provider::custom().blurb, "LM Studio, vLLM, LiteLLM or any OpenAI-compatible URL.");
}

TEST(Provider, ModelPrefixIsEmptyOnlyForTheAnthropicKind)
{
    EXPECT_EQ(Provider::anthropic().modelPrefix(), "");
    EXPECT_EQ(Provider::openAI().modelPrefix(), "openai:");
    EXPECT_EQ(Provider::local().modelPrefix(), "local:");
}

TEST(Provider, WithFindsExactIdsIncludingLocal)
{
    EXPECT_EQ(Provider::with("openai"), Provider::openAI());
    EXPECT_EQ(Provider::with("local"), Provider::local());
    EXPECT_FALSE(Provider::with("OpenAI"));
    EXPECT_FALSE(Provider::with(""));
}

TEST(Provider, ForModelResolvesTheFirstColonsPrefix)
{
    struct Case
    {
        const char *model;
        const char *provider;
    };
    const Case cases[] = {
        {"claude-opus-5", "anthropic"},
        {"mystery:model", "anthropic"},
        {"local:llama3.2", "local"},
        {"local:", "local"},
        {"openrouter:meta-llama/llama-3.3-70b-instruct:free", "openrouter"},
        {"gemini:gemini-2.5-flash", "gemini"},
        {"OpenAI:gpt-5", "anthropic"},
        {"", "anthropic"},
        {":x", "anthropic"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Provider::forModel(c.model).id, c.provider) << c.model;
}

TEST(Provider, RecommendedModelPrefersEarlierPatternsAndShorterNames)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        const Provider &row;
        Names models;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {Provider::openAI(), {}, std::nullopt},
        {Provider::custom(), {}, std::nullopt},
        {Provider::custom(), {"b", "a"}, "b"},
        {Provider::anthropic(), {"claude-x", "claude-y"}, "claude-x"},
        {Provider::local(), {"qwen3", "llama3.2"}, "qwen3"},
        // Equal lengths keep list order; nothing up to "gpt-5.5" matches.
        {Provider::openAI(), {"gpt-4o", "gpt-5-mini", "gpt-5-nano"}, "gpt-5-mini"},
        // An earlier pattern wins over a later exact match.
        {Provider::openAI(), {"gpt-5", "gpt-5.5-mini"}, "gpt-5.5-mini"},
        // Matching is on the lower-cased name; the name comes back as listed.
        {Provider::openAI(), {"GPT-5", "gpt-4o"}, "GPT-5"},
        // An exact match beats a shorter containing name.
        {Provider::groq(), {"qwen-2", "qwen"}, "qwen"},
        {Provider::groq(), {"qwen-32b-long", "qwen-32b", "other"}, "qwen-32b"},
        {Provider::xai(), {"nothing-here", "grok"}, "nothing-here"},
        {Provider::openRouter(),
         {"openai/gpt-4o", "anthropic/claude-opus-5"},
         "anthropic/claude-opus-5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.row.recommendedModel(c.models), c.expected) << c.row.id;
}

TEST(Provider, ChatModelsDropsNonChatNamesAndSortsByCodePoint)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(Provider::chatModels(
                  {"gpt-4o-mini-tts", "text-embedding-3-large", "gpt-4o", "b-model", "A-model"}),
              (Names{"A-model", "b-model", "gpt-4o"}));
    EXPECT_EQ(Provider::chatModels({"gpt-4o-search-preview", "llama-guard-4", "Whisper-Large",
                                    "mistral-ocr", "gemini-2.5-flash", "ä-model", "z-model"}),
              (Names{"gemini-2.5-flash", "z-model", "ä-model"}));
    EXPECT_EQ(Provider::chatModels({}), Names{});
}

TEST(Provider, EqualityAndHashCoverTheRows)
{
    std::set<std::string> ids;
    for (const Provider &row : Provider::all()) {
        EXPECT_EQ(row, *Provider::with(row.id));
        EXPECT_EQ(std::hash<Provider>()(row), std::hash<Provider>()(*Provider::with(row.id)));
        ids.insert(row.id);
    }
    EXPECT_EQ(ids.size(), 9u);
    EXPECT_NE(Provider::openAI(), Provider::deepseek());
}
