#include "OndrixCore/Storage/SecretSanitizer.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

TEST(SecretSanitizer, CleansPastedTextToTheBareKey)
{
    struct Case
    {
        const char *pasted;
        const char *expected;
    };
    const Case cases[] = {
        {"sk-ant-abc123", "sk-ant-abc123"},
        {"  sk-ant-abc123 \n", "sk-ant-abc123"},
        {"ANTHROPIC_API_KEY=\"sk-ant-abc123\"", "sk-ant-abc123"},
        {"OPENAI_API_KEY='sk-a=b=c'", "sk-a=b=c"},
        {"export ANTHROPIC_API_KEY=\"sk-ant-abc\"", "exportANTHROPIC_API_KEY=\"sk-ant-abc"},
        {"API_KEY_2=sk-abc", "API_KEY_2=sk-abc"},
        {"Api_Key=sk-abc", "Api_Key=sk-abc"},
        {"K=abc", "K=abc"},
        {"KEY=abc", "abc"},
        {"TOKEN = sk-abc", "TOKEN=sk-abc"},
        {"ÄÖÜ=sk-abc", "sk-abc"},
        {"Bearer sk-abc", "sk-abc"},
        {"bEaReR sk-abc", "sk-abc"},
        {"Bearersk-abc", "Bearersk-abc"},
        {"AUTHORIZATION=Bearer sk-abc", "sk-abc"},
        {"\"Bearer sk-abc\"", "Bearersk-abc"}, // quotes go after the bearer check
        {"`sk-abc`", "sk-abc"},
        {" \"' `sk-abc` '\" ", "sk-abc"},
        {"sk-ant-abc\ndef", "sk-ant-abcdef"},
        {"sk-ant-abc\r\n  def\tghi", "sk-ant-abcdefghi"},
        {"sk-\u00a0abc\u2028", "sk-abc"},
        {"", ""},
        {"  \"\" '' ` ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecretSanitizer::clean(c.pasted), c.expected) << "pasted: " << c.pasted;
}

TEST(SecretSanitizer, NamesTheFirstProblemOfAKeyForItsSlot)
{
    const std::string tail16 = "abcdefghij123456"; // long enough for every slot
    struct Case
    {
        std::string key;
        SecretKey slot;
        std::optional<std::string> expected;
    };
    const std::string tooShort = "That key looks too short — make sure you copied all of it.";
    const Case cases[] = {
        {"", SecretKey::anthropicAPIKey, "The key is empty."},
        {"", SecretKey::customAPIKey, "The key is empty."},
        {"", SecretKey::composioAPIKey, "The key is empty."},
        // Another provider's longer prefix.
        {"sk-ant-" + tail16, SecretKey::openAIAPIKey,
         "That looks like Anthropic (Claude) key, not OpenAI (GPT, Codex). Paste it under "
         "Anthropic (Claude) instead."},
        {"sk-or-v1-" + tail16, SecretKey::deepseekAPIKey,
         "That looks like OpenRouter key, not DeepSeek. Paste it under OpenRouter instead."},
        {"gsk_" + tail16, SecretKey::mistralAPIKey,
         "That looks like Groq key, not Mistral. Paste it under Groq instead."},
        {"sk-" + tail16, SecretKey::customAPIKey,
         "That looks like OpenAI (GPT, Codex) key, not Custom (OpenAI-compatible). Paste it "
         "under OpenAI (GPT, Codex) instead."},
        // A prefix no longer than the slot's own is left to the next rule.
        {"AIza" + tail16, SecretKey::groqAPIKey,
         "That doesn't look like Groq key (they start with \"gsk_\"). Get one at "
         "console.groq.com."},
        // The same three characters: an OpenAI-style key is fine for DeepSeek and back.
        {"sk-proj-" + tail16, SecretKey::deepseekAPIKey, std::nullopt},
        {"sk-x" + tail16, SecretKey::openAIAPIKey, std::nullopt},
        // Own prefix missing.
        {"sk-or-v1-" + tail16, SecretKey::anthropicAPIKey,
         "That doesn't look like Anthropic (Claude) key (they start with \"sk-ant-\"). Get one "
         "at console.anthropic.com."},
        {"exportANTHROPIC_API_KEY=\"sk-ant-" + tail16, SecretKey::anthropicAPIKey,
         "That doesn't look like Anthropic (Claude) key (they start with \"sk-ant-\"). Get one "
         "at console.anthropic.com."},
        {"gemini-" + tail16, SecretKey::geminiAPIKey,
         "That doesn't look like Google Gemini key (they start with \"AIza\"). Get one at "
         "aistudio.google.com."},
        {"XAI-" + tail16, SecretKey::xaiAPIKey,
         "That doesn't look like xAI (Grok) key (they start with \"xai-\"). Get one at "
         "console.x.ai."},
        // Length in characters, not bytes.
        {"sk-ant-123456789012", SecretKey::anthropicAPIKey, tooShort},      // 19
        {"sk-ant-1234567890123", SecretKey::anthropicAPIKey, std::nullopt}, // 20
        {"sk-ant-ééééééé", SecretKey::anthropicAPIKey, tooShort}, // 14 characters, 21 bytes
        {"mistral-key-123456789", SecretKey::mistralAPIKey, std::nullopt},
        {"mistral-key", SecretKey::mistralAPIKey, tooShort},
        {"abcde", SecretKey::customAPIKey, std::nullopt},
        {"x", SecretKey::customAPIKey, std::nullopt},
        // The app-integration key has no provider: any prefix, ten characters.
        {"ak_123456", SecretKey::composioAPIKey, tooShort},
        {"ak_1234567", SecretKey::composioAPIKey, std::nullopt},
        {"sk-ant-abc", SecretKey::composioAPIKey, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecretSanitizer::problem(c.key, c.slot), c.expected)
            << "key " << c.key << " in " << toString(c.slot);
}

} // namespace
} // namespace ondrix
