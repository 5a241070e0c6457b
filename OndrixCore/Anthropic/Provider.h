#pragma once
// The fixed table of the ten model providers: how each is reached, which stored secret holds
// its key, how its keys look, how it is shown and how requests are tuned for it.
// The rows are immutable constants built once on first use; every function here is pure and
// thread-safe, and the references returned stay valid for the life of the process.

#include "OndrixCore/Values/SecretKey.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct Provider
{
    enum class Kind {
        anthropic,        // the messages protocol; model ids carry no prefix
        openAICompatible, // chat completions, translated
        local,            // a model server on this machine speaking the messages protocol
    };

    std::string id;   // short lower-case id; the prefix of its model ids
    std::string name; // display name
    Kind kind = Kind::anthropic;
    std::string baseURL; // default API base URL (absolute, no trailing slash)
    std::optional<SecretKey> secret;
    std::optional<std::string> keyPrefix; // how the vendor's API keys begin
    std::string keyURL;                   // where the user gets a key
    std::string blurb;                    // one sentence shown under the name
    std::string tokenParameter;           // the output-limit key of a chat-completions body
    bool supportsReasoningEffort = false;
    std::vector<std::string> preferredModels; // lower-case names or fragments, best first

    // "" for the anthropic kind, otherwise id + ":".
    std::string modelPrefix() const;

    // The model to pick from `models` (names without prefix, in the provider's order): the
    // first preferred pattern that matches a name exactly (lower-cased) or, failing that, the
    // shortest name containing it; else the first name; nullopt for an empty list.
    std::optional<std::string> recommendedModel(const std::vector<std::string> &models) const;

    static const Provider &anthropic();
    static const Provider &openAI();
    static const Provider &gemini();
    static const Provider &xai();
    static const Provider &deepseek();
    static const Provider &mistral();
    static const Provider &groq();
    static const Provider &openRouter();
    static const Provider &custom();
    static const Provider &local();

    // The nine remote rows in display order; the local row is not among them.
    static const std::vector<Provider> &all();

    // The row whose id equals `id` exactly (the local row included); nullopt when none does.
    static std::optional<Provider> with(std::string_view id);

    // The row of a model id: the row named by the text before the first ":", or the anthropic
    // row when there is no colon or the prefix names no row. Never fails.
    static const Provider &forModel(std::string_view modelID);

    // The names that are chat models (no embedding, speech, image, ... word in them), sorted
    // in code-point order.
    static std::vector<std::string> chatModels(const std::vector<std::string> &models);

    friend bool operator==(const Provider &, const Provider &) = default;
};

} // namespace ondrix

template <> struct std::hash<ondrix::Provider>
{
    size_t operator()(const ondrix::Provider &provider) const;
};
