#include "OndrixCore/Anthropic/Provider.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>

namespace ondrix {

namespace {

Provider makeRow(std::string id, std::string name, Provider::Kind kind, std::string baseURL,
                 std::optional<SecretKey> secret, std::optional<std::string> keyPrefix,
                 std::string keyURL, std::string blurb, std::string tokenParameter,
                 bool supportsReasoningEffort, std::vector<std::string> preferredModels)
{
    return Provider{std::move(id),
                    std::move(name),
                    kind,
                    std::move(baseURL),
                    secret,
                    std::move(keyPrefix),
                    std::move(keyURL),
                    std::move(blurb),
                    std::move(tokenParameter),
                    supportsReasoningEffort,
                    std::move(preferredModels)};
}

// Substrings that mark a listed model as something other than a chat model.
constexpr std::string_view kNonChatWords[] = {
    "embed",      "tts",     "whisper", "dall-e", "image",      "audio", "moderation", "realtime",
    "transcribe", "davinci", "babbage", "search", "similarity", "edit",  "sora",       "aqa",
    "imagen",     "veo",     "lyria",   "guard",  "rerank",     "ocr",
};

} // namespace

std::string Provider::modelPrefix() const
{
    return kind == Kind::anthropic ? std::string() : id + ":";
}

std::optional<std::string> Provider::recommendedModel(const std::vector<std::string> &models) const
{
    if (models.empty())
        return std::nullopt;
    std::vector<std::string> lowered;
    lowered.reserve(models.size());
    for (const std::string &model : models)
        lowered.push_back(lowercased(model));

    for (const std::string &pattern : preferredModels) {
        for (size_t i = 0; i < models.size(); ++i) {
            if (lowered[i] == pattern)
                return models[i];
        }
        struct Candidate
        {
            size_t length;
            size_t index;
        };
        std::vector<Candidate> containing;
        for (size_t i = 0; i < models.size(); ++i) {
            if (lowered[i].find(pattern) != std::string::npos)
                containing.push_back({graphemeCount(models[i]), i});
        }
        if (containing.empty())
            continue;
        // Shortest first; equal lengths keep the list's order, so the plain model beats its
        // longer variants.
        std::stable_sort(
            containing.begin(), containing.end(),
            [](const Candidate &a, const Candidate &b) { return a.length < b.length; });
        return models[containing.front().index];
    }
    return models.front();
}

const Provider &Provider::anthropic()
{
    static const Provider row = makeRow(
        "anthropic", "Anthropic (Claude)", Kind::anthropic, "https://api.anthropic.com",
        SecretKey::anthropicAPIKey, "sk-ant-", "https://console.anthropic.com/settings/keys",
        "Best overall: screen control, web search, coding.", "max_tokens", true, {});
    return row;
}

const Provider &Provider::openAI()
{
    static const Provider row = makeRow(
        "openai", "OpenAI (GPT, Codex)", Kind::openAICompatible, "https://api.openai.com/v1",
        SecretKey::openAIAPIKey, "sk-", "https://platform.openai.com/api-keys",
        "GPT and Codex models with your OpenAI key.", "max_completion_tokens", true,
        {"gpt-6-sol", "gpt-6", "gpt-5.6", "gpt-5.5", "gpt-5", "gpt-4.1", "gpt-4o"});
    return row;
}

const Provider &Provider::gemini()
{
    static const Provider row = makeRow(
        "gemini", "Google Gemini", Kind::openAICompatible,
        "https://generativelanguage.googleapis.com/v1beta/openai", SecretKey::geminiAPIKey, "AIza",
        "https://aistudio.google.com/apikey",
        "Gemini models with a Google AI Studio key (free tier available).", "max_tokens", true,
        {"gemini-3.8-flash", "gemini-3.6-flash", "gemini-3-pro", "gemini-3-flash", "gemini-2.5-pro",
         "gemini-2.5-flash"});
    return row;
}

const Provider &Provider::xai()
{
    static const Provider row =
        makeRow("xai", "xAI (Grok)", Kind::openAICompatible, "https://api.x.ai/v1",
                SecretKey::xaiAPIKey, "xai-", "https://console.x.ai", "Grok models.", "max_tokens",
                false, {"grok-5", "grok-4", "grok-3"});
    return row;
}

const Provider &Provider::deepseek()
{
    static const Provider row = makeRow(
        "deepseek", "DeepSeek", Kind::openAICompatible, "https://api.deepseek.com/v1",
        SecretKey::deepseekAPIKey, "sk-", "https://platform.deepseek.com/api_keys",
        "Low-cost DeepSeek models.", "max_tokens", false, {"deepseek-chat", "deepseek-reasoner"});
    return row;
}

const Provider &Provider::mistral()
{
    static const Provider row =
        makeRow("mistral", "Mistral", Kind::openAICompatible, "https://api.mistral.ai/v1",
                SecretKey::mistralAPIKey, std::nullopt, "https://console.mistral.ai/api-keys",
                "Mistral and Codestral models.", "max_tokens", false,
                {"mistral-large-latest", "mistral-medium-latest", "codestral-latest"});
    return row;
}

const Provider &Provider::groq()
{
    static const Provider row = makeRow(
        "groq", "Groq", Kind::openAICompatible, "https://api.groq.com/openai/v1",
        SecretKey::groqAPIKey, "gsk_", "https://console.groq.com/keys", "Very fast open models.",
        "max_tokens", false, {"llama-4", "llama-3.3-70b", "qwen", "gpt-oss"});
    return row;
}

const Provider &Provider::openRouter()
{
    static const Provider row =
        makeRow("openrouter", "OpenRouter", Kind::openAICompatible, "https://openrouter.ai/api/v1",
                SecretKey::openRouterAPIKey, "sk-or-", "https://openrouter.ai/keys",
                "One key for hundreds of models.", "max_tokens", false,
                {"anthropic/claude", "openai/gpt", "google/gemini"});
    return row;
}

const Provider &Provider::custom()
{
    static const Provider row =
        makeRow("custom", "Custom (OpenAI-compatible)", Kind::openAICompatible,
                "http://127.0.0.1:1234/v1", SecretKey::customAPIKey, std::nullopt,
                "https://platform.openai.com/docs/api-reference/chat",
                "LM Studio, vLLM, LiteLLM or any OpenAI-compatible URL.", "max_tokens", false, {});
    return row;
}

const Provider &Provider::local()
{
    static const Provider row =
        makeRow("local", "Local (Ollama)", Kind::local, "http://127.0.0.1:11434", std::nullopt,
                std::nullopt, "https://ollama.com", "Free models on this computer.", "max_tokens",
                false, {});
    return row;
}

const std::vector<Provider> &Provider::all()
{
    static const std::vector<Provider> rows = {anthropic(), openAI(),     gemini(),
                                               xai(),       deepseek(),   mistral(),
                                               groq(),      openRouter(), custom()};
    return rows;
}

namespace {

const Provider *findRow(std::string_view id)
{
    if (Provider::local().id == id)
        return &Provider::local();
    for (const Provider &row : Provider::all()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<Provider> Provider::with(std::string_view id)
{
    if (const Provider *row = findRow(id))
        return *row;
    return std::nullopt;
}

const Provider &Provider::forModel(std::string_view modelID)
{
    const size_t colon = modelID.find(':');
    if (colon == std::string_view::npos)
        return anthropic();
    if (const Provider *row = findRow(modelID.substr(0, colon)))
        return *row;
    return anthropic();
}

std::vector<std::string> Provider::chatModels(const std::vector<std::string> &models)
{
    std::vector<std::string> kept;
    for (const std::string &model : models) {
        const std::string lowered = lowercased(model);
        const bool excluded = std::any_of(
            std::begin(kNonChatWords), std::end(kNonChatWords),
            [&lowered](std::string_view word) { return lowered.find(word) != std::string::npos; });
        if (!excluded)
            kept.push_back(model);
    }
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace ondrix

size_t std::hash<ondrix::Provider>::operator()(const ondrix::Provider &provider) const
{
    // The id names the row; equal rows have equal ids.
    return std::hash<std::string>()(provider.id);
}
