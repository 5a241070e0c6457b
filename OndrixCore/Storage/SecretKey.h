#pragma once
// The ten provider and service keys the program stores. A plain value.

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

// Every key, in table order.
inline constexpr std::array<SecretKey, 10> kAllSecretKeys = {
    SecretKey::anthropicAPIKey, SecretKey::composioAPIKey,   SecretKey::openAIAPIKey,
    SecretKey::geminiAPIKey,    SecretKey::xaiAPIKey,        SecretKey::deepseekAPIKey,
    SecretKey::mistralAPIKey,   SecretKey::groqAPIKey,       SecretKey::openRouterAPIKey,
    SecretKey::customAPIKey,
};

// The storage name ("anthropic_api_key", ...): the keyring account and the secrets-file key.
std::string toString(SecretKey key);

// The key with exactly this storage name (case-sensitive); nullopt for anything else.
std::optional<SecretKey> secretKeyFromString(std::string_view storageName);

} // namespace ondrix

template<>
struct std::hash<ondrix::SecretKey>
{
    size_t operator()(ondrix::SecretKey key) const { return static_cast<size_t>(key); }
};
