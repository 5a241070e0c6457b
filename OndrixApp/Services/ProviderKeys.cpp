#include "OndrixApp/Services/ProviderKeys.h"

#include "OndrixCore/Engine/BaseURLResolver.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/KeyAddress.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/SecretSanitizer.h"

#include <algorithm>

namespace ondrix {

namespace {

constexpr size_t kMaskHead = 7;
constexpr size_t kMaskTail = 4;
constexpr size_t kShortestMaskedKey = 9;

// The text of an error caught by the caller, for a sentence the user reads.
std::string describeError()
{
    return describeCurrentException("Unknown error");
}

} // namespace

std::string ProviderKeys::trimmed(std::string_view text)
{
    return trimmingWhitespace(text);
}

std::optional<std::string> ProviderKeys::store(SecretStore &secrets, std::string_view pasted,
                                               SecretKey slot)
{
    const std::string key = SecretSanitizer::clean(pasted);
    if (!key.empty()) {
        if (std::optional<std::string> problem = SecretSanitizer::problem(key, slot))
            return problem;
    }
    try {
        secrets.set(key.empty() ? std::nullopt : std::optional<std::string>(key), slot);
    } catch (...) {
        return "Couldn't save the key: " + describeError();
    }
    if (!key.empty() && secrets.get(slot) != key)
        return "The key didn't save correctly. Please try again.";
    return std::nullopt;
}

std::optional<std::string> ProviderKeys::masked(const std::optional<std::string> &stored)
{
    if (!stored)
        return std::nullopt;
    const size_t length = graphemeCount(*stored);
    if (length < kShortestMaskedKey)
        return std::nullopt;
    // A third of the key at most: a short key must not show almost whole. The tail, which tells
    // one key from another, gets up to half of what is shown; the head, which names the kind of
    // key, the rest.
    const size_t shown = std::min(length / 3, kMaskHead + kMaskTail);
    const size_t tail = std::min(kMaskTail, shown / 2);
    const size_t head = shown - tail;
    return graphemePrefix(*stored, head) + "…" + graphemeSuffix(*stored, tail);
}

std::string ProviderKeys::missingKeyMessage(const Provider &provider)
{
    return "Paste your " + provider.name + " key first.";
}

std::string ProviderKeys::rejectedMessage(const Provider &provider, const std::string &description)
{
    return "Saved, but " + provider.name + " didn't accept it: " + description;
}

std::optional<std::string> ProviderKeys::chosenModel(const Provider &provider,
                                                     const std::vector<ModelInfo> &listed)
{
    if (provider.kind == Provider::Kind::anthropic)
        return std::string(ModelCatalog::defaultModelID);
    std::vector<std::string> wireIDs;
    wireIDs.reserve(listed.size());
    for (const ModelInfo &model : listed)
        wireIDs.push_back(ModelCatalog::info(model.id).wireModelID());
    const std::optional<std::string> recommended = provider.recommendedModel(wireIDs);
    if (!recommended)
        return std::nullopt;
    return provider.id + ":" + *recommended;
}

size_t ProviderKeys::freeCount(const std::vector<ModelInfo> &listed)
{
    return size_t(std::count_if(listed.begin(), listed.end(), [](const ModelInfo &model) {
        return ModelCatalog::isFree(Provider::forModel(model.id), model.wireModelID());
    }));
}

std::string ProviderKeys::connectedMessage(const Provider &provider, size_t listedCount,
                                           const std::optional<std::string> &chosenModelID,
                                           size_t freeCount)
{
    const std::string displayName =
        chosenModelID ? ModelCatalog::info(*chosenModelID).displayName : "a model";
    std::string message = "✓ Connected to " + provider.name + " — " + std::to_string(listedCount) +
                          " model" + (listedCount == 1 ? "" : "s") + " available. Using " +
                          displayName + ".";
    if (freeCount > 0)
        message += " " + std::to_string(freeCount) +
                   " of them are free — pick one under “Free models” below.";
    return message;
}

ProviderKeys::Outcome ProviderKeys::connect(const OndrixEngine &engine, const Provider &provider,
                                            std::string_view pastedKey, std::stop_token stop)
{
    Outcome outcome;
    const bool pasted = provider.secret && !trimmed(pastedKey).empty();
    // A key goes over plain http only to this computer: an address that would carry one in
    // clear across the network is refused before the key is stored or anything is sent.
    if (provider.kind == Provider::Kind::openAICompatible &&
        (pasted || engine.client()->key(provider))) {
        try {
            engine.baseURLs().providerBaseURLForKey(provider);
        } catch (const UnsafeKeyAddress &refused) {
            outcome.message = refused.description();
            return outcome;
        }
    }
    if (pasted) {
        // The sanitizer trims the pasted text itself; it gets it as pasted.
        if (std::optional<std::string> error =
                store(*engine.secrets(), pastedKey, *provider.secret)) {
            outcome.message = std::move(*error);
            return outcome;
        }
        outcome.keySaved = true;
    }
    if (!engine.hasKey(provider)) {
        outcome.message = missingKeyMessage(provider);
        return outcome;
    }

    std::vector<ModelInfo> listed;
    try {
        listed = engine.listModels(provider, stop);
    } catch (...) {
        outcome.message = rejectedMessage(provider, describeError());
        return outcome;
    }
    if (provider.kind == Provider::Kind::openAICompatible)
        outcome.providerModels = listed;
    outcome.chosenModel = chosenModel(provider, listed);
    outcome.ok = true;
    outcome.message =
        connectedMessage(provider, listed.size(), outcome.chosenModel, freeCount(listed));
    return outcome;
}

std::vector<ModelInfo>
ProviderKeys::availableModels(std::string_view selectedModel,
                              const std::map<std::string, std::vector<ModelInfo>> &providerModels,
                              const std::vector<ModelInfo> &localModels)
{
    std::vector<ModelInfo> models = ModelCatalog::all();
    for (const Provider &provider : Provider::all()) {
        if (provider.kind != Provider::Kind::openAICompatible)
            continue;
        if (const auto listed = providerModels.find(provider.id); listed != providerModels.end())
            models.insert(models.end(), listed->second.begin(), listed->second.end());
    }
    const ModelInfo selected = ModelCatalog::info(selectedModel);
    const bool listed = std::any_of(models.begin(), models.end(), [&](const ModelInfo &model) {
        return model.id == selected.id;
    });
    if (!listed && !selected.isLocal())
        models.push_back(selected);
    models.insert(models.end(), localModels.begin(), localModels.end());
    return models;
}

bool ProviderKeys::modelReady(std::string_view selectedModel,
                              const std::function<bool(const Provider &)> &hasKey)
{
    const ModelInfo model = ModelCatalog::info(selectedModel);
    if (model.isLocal())
        return true;
    return hasKey(Provider::forModel(model.id));
}

} // namespace ondrix
