/*
 * Maps each key to its fixed storage name and back. The reverse lookup runs the forward mapping
 * over kAllSecretKeys, so the names are spelled once and a key left out of that array would not be
 * found by name.
 */
#include "OndrixCore/Storage/SecretKey.h"

namespace ondrix {

std::string toString(SecretKey key)
{
    switch (key) {
    case SecretKey::anthropicAPIKey: return "anthropic_api_key";
    case SecretKey::composioAPIKey: return "composio_api_key";
    case SecretKey::openAIAPIKey: return "openai_api_key";
    case SecretKey::geminiAPIKey: return "gemini_api_key";
    case SecretKey::xaiAPIKey: return "xai_api_key";
    case SecretKey::deepseekAPIKey: return "deepseek_api_key";
    case SecretKey::mistralAPIKey: return "mistral_api_key";
    case SecretKey::groqAPIKey: return "groq_api_key";
    case SecretKey::openRouterAPIKey: return "openrouter_api_key";
    case SecretKey::customAPIKey: return "custom_api_key";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return {};
}

std::optional<SecretKey> secretKeyFromString(std::string_view storageName)
{
    for (SecretKey key : kAllSecretKeys) {
        if (toString(key) == storageName)
            return key;
    }
    return std::nullopt;
}

} // namespace ondrix
