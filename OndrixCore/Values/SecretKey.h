#pragma once
// The ten stored provider and service keys, named by their storage names (the keychain
// account and the key in the secrets file). A plain value.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ondrix {

enum class SecretKey {
    anthropicAPIKey,
    composioAPIKey,
    openAIAPIKey,
    geminiAPIKey,
    xaiAPIKey,
    deepseekAPIKey,
    mistralAPIKey,
    groqAPIKey,
    openRouterAPIKey,
    customAPIKey,
};

// Every key, in the order above.
inline constexpr std::array<SecretKey, 10> kAllSecretKeys = {
    SecretKey::anthropicAPIKey, SecretKey::composioAPIKey, SecretKey::openAIAPIKey,
    SecretKey::geminiAPIKey,    SecretKey::xaiAPIKey,      SecretKey::deepseekAPIKey,
    SecretKey::mistralAPIKey,   SecretKey::groqAPIKey,     SecretKey::openRouterAPIKey,
    SecretKey::customAPIKey,
};

// The storage name, e.g. "anthropic_api_key".
inline std::string toString(SecretKey key)
{
    switch (key) {
    case SecretKey::anthropicAPIKey:
        return "anthropic_api_key";
    case SecretKey::composioAPIKey:
        return "composio_api_key";
    case SecretKey::openAIAPIKey:
        return "openai_api_key";
    case SecretKey::geminiAPIKey:
        return "gemini_api_key";
    case SecretKey::xaiAPIKey:
        return "xai_api_key";
    case SecretKey::deepseekAPIKey:
        return "deepseek_api_key";
    case SecretKey::mistralAPIKey:
        return "mistral_api_key";
    case SecretKey::groqAPIKey:
        return "groq_api_key";
    case SecretKey::openRouterAPIKey:
        return "openrouter_api_key";
    case SecretKey::customAPIKey:
        return "custom_api_key";
    }
    return {};
}

// The key with exactly this storage name (case-sensitive); nullopt for anything else.
inline std::optional<SecretKey> secretKeyFromString(std::string_view storageName)
{
    for (SecretKey key : kAllSecretKeys) {
        if (toString(key) == storageName)
            return key;
    }
    return std::nullopt;
}

} // namespace ondrix
