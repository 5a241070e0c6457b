/*
 * Answers key lookups from a map of variables fixed at construction. get() turns the key into a
 * variable name through variable() and looks that name up; an empty value counts as a miss, as if
 * the variable were unset. processEnvironment() builds such a map from the process's own list, and
 * set() refuses every write.
 */
#include "OndrixCore/Storage/EnvironmentSecretStore.h"

extern char **environ;

namespace ondrix {

EnvironmentSecretStore::EnvironmentSecretStore(std::map<std::string, std::string> environment)
    : m_environment(std::move(environment))
{}

std::map<std::string, std::string> EnvironmentSecretStore::processEnvironment()
{
    std::map<std::string, std::string> snapshot;
    // The list ends with a null pointer and may itself be null, for instance after clearenv(), so
    // both are tested.
    for (char **entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives name "A" and
        // value "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The first definition wins, as getenv would find it.
        snapshot.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return snapshot;
}

std::string EnvironmentSecretStore::variable(SecretKey key)
{
    switch (key) {
    case SecretKey::anthropicAPIKey:
        return "ANTHROPIC_API_KEY";
    case SecretKey::composioAPIKey:
        return "COMPOSIO_API_KEY";
    case SecretKey::openAIAPIKey:
        return "OPENAI_API_KEY";
    case SecretKey::geminiAPIKey:
        return "GEMINI_API_KEY";
    case SecretKey::xaiAPIKey:
        return "XAI_API_KEY";
    case SecretKey::deepseekAPIKey:
        return "DEEPSEEK_API_KEY";
    case SecretKey::mistralAPIKey:
        return "MISTRAL_API_KEY";
    case SecretKey::groqAPIKey:
        return "GROQ_API_KEY";
    case SecretKey::openRouterAPIKey:
        return "OPENROUTER_API_KEY";
    case SecretKey::customAPIKey:
        return "ONDRIX_CUSTOM_API_KEY";
    }
    return {};
}

std::optional<std::string> EnvironmentSecretStore::get(SecretKey key)
{
    auto found = m_environment.find(variable(key));
    if (found == m_environment.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

void EnvironmentSecretStore::set(std::optional<std::string>, SecretKey)
{
    throw ReadOnlyStoreError();
}

} // namespace ondrix
