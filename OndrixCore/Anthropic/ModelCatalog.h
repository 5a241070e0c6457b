#pragma once
// What the system knows about a model, and the built-in catalogue that turns any model id into
// that description. Plain values and pure functions; thread-safe.
//
// Model ids: a bare name for Anthropic models ("claude-opus-5"), "local:" and a name for the
// local model server, or a provider id, a colon and that provider's own model name.

#include "OndrixCore/Anthropic/Provider.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct ModelInfo
{
    std::string id;
    std::string displayName;
    std::string blurb; // empty for models derived from an unlisted id
    bool supportsAdaptiveThinking = false;
    bool supportsEffort = false;
    bool supportsFallbacks = false;
    std::string webSearchToolType; // type of the server-side web search tool; empty when none
    std::string webFetchToolType;  // type of the server-side web fetch tool; empty when none

    // Provider::forModel(id).
    const Provider &provider() const { return Provider::forModel(id); }
    bool isLocal() const;
    bool isClaude() const { return provider().kind == Provider::Kind::anthropic; }
    bool hasServerWebTools() const { return isClaude(); }
    bool isOpenAICompatible() const { return provider().kind == Provider::Kind::openAICompatible; }
    // Anthropic models other than Haiku (case-sensitive test on the id).
    bool supportsComputerToolset() const;
    // What goes into the "model" field of a request: the id without its provider prefix.
    std::string wireModelID() const;
    bool isFree() const;

    friend bool operator==(const ModelInfo &, const ModelInfo &) = default;
};

class ModelCatalog final
{
public:
    ModelCatalog() = delete;

    static constexpr std::string_view defaultModelID = "claude-opus-5";
    static constexpr std::string_view localPrefix = "local:";

    // The catalogue rows, in model-picker order.
    static const std::vector<ModelInfo> &all();

    // The description of any model id: a catalogue row, a local model, a model of an
    // OpenAI-compatible provider, or an unlisted Anthropic model. Never fails.
    static ModelInfo info(std::string_view modelID);

    // A model of the local server, by its name.
    static ModelInfo local(std::string_view name);

    // A model of `provider`, by the name the provider lists.
    static ModelInfo remote(const Provider &provider, std::string_view name);

    // Whether a model (name without prefix) of `provider` costs nothing to use.
    static bool isFree(const Provider &provider, std::string_view model);
};

} // namespace ondrix

template <> struct std::hash<ondrix::ModelInfo>
{
    size_t operator()(const ondrix::ModelInfo &info) const
    {
        return std::hash<std::string>()(info.id);
    }
};
