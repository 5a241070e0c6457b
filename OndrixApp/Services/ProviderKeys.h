#pragma once
// The rules behind connecting a model provider: saving a pasted key (cleaned, checked, read
// back), showing a stored key masked, listing the provider's models and choosing one, the
// one-sentence outcome the connection form shows, which models the pickers offer and whether the
// selected model can be used. The application model calls these; the texts are the form's.
//
// Functions over plain values are pure and thread-safe. store() and connect() block on the
// secret store and the network: call them from a worker thread, never from the GUI thread.

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Storage/SecretStore.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class OndrixEngine;

class ProviderKeys final
{
public:
    ProviderKeys() = delete;

    // How a pasted key or a base URL is trimmed: white space other than line breaks, both ends.
    static std::string trimmed(std::string_view text);

    // Saves a pasted key in `slot`: cleaned by the sanitizer; a cleaned key the sanitizer objects
    // to is not stored and its problem is returned; an empty cleaned key deletes the slot;
    // a non-empty one must read back equal. Returns nullopt once saved, else the text to show.
    // Blocks on the store; never throws.
    static std::optional<std::string> store(SecretStore &secrets, std::string_view pasted,
                                            SecretKey slot);

    // The stored key as its first characters, "…" and its last ones: 7 and 4 for a key of 33
    // characters or more, fewer for a shorter one, so that never more than a third of the key
    // shows (of 9 characters: the first 2 and the last 1). Nullopt when there is none or it has
    // 8 characters or fewer.
    static std::optional<std::string> masked(const std::optional<std::string> &stored);

    // "Paste your <name> key first."
    static std::string missingKeyMessage(const Provider &provider);
    // "Saved, but <name> didn't accept it: <description>"
    static std::string rejectedMessage(const Provider &provider, const std::string &description);

    // The model a successful listing switches to: the catalogue default for the messages
    // provider; otherwise the provider's recommendation among the listed wire ids, prefixed with
    // the provider id and ":"; nullopt when it recommends none.
    static std::optional<std::string> chosenModel(const Provider &provider,
                                                  const std::vector<ModelInfo> &listed);
    // How many listed models cost nothing, each judged by the provider of its own id.
    static size_t freeCount(const std::vector<ModelInfo> &listed);
    // "✓ Connected to <name> — <n> model(s) available. Using <display name or "a model">." and,
    // when some are free, " <k> of them are free — pick one under “Free models” below."
    static std::string connectedMessage(const Provider &provider, size_t listedCount,
                                        const std::optional<std::string> &chosenModelID,
                                        size_t freeCount);

    // What a connect found out, for the application model to publish.
    struct Outcome
    {
        bool ok = false;
        std::string message;
        // A pasted key was saved: views re-read the key states.
        bool keySaved = false;
        // The listed models of an OpenAI-compatible provider after a successful listing.
        std::optional<std::vector<ModelInfo>> providerModels;
        // The model to select, if one was chosen.
        std::optional<std::string> chosenModel;
    };

    // Refuses a provider address that a key (pasted or stored) would reach over plain http on
    // another computer, saves the pasted key (when the provider has a slot and the key is not
    // blank), checks that the engine has a usable key for the provider, lists its models and
    // chooses one. Failures come back as the outcome's message, in that order of precedence
    // (the refusal is UnsafeKeyAddress's description); nothing is thrown, a
    // stop request included (it reads as the listing's failure). Blocks on the secret store and
    // the network; the engine must outlive the call.
    static Outcome connect(const OndrixEngine &engine, const Provider &provider,
                           std::string_view pastedKey, std::stop_token stop = {});

    // The models the pickers offer, in order: the catalogue; each OpenAI-compatible provider's
    // listed models in table order; the selected model when none of those has its id and it is
    // not local; the local server's models. A model of two groups is offered twice.
    static std::vector<ModelInfo>
    availableModels(std::string_view selectedModel,
                    const std::map<std::string, std::vector<ModelInfo>> &providerModels,
                    const std::vector<ModelInfo> &localModels);

    // Whether the selected model can be used: a local model always (installed or not), any
    // other when `hasKey` says its provider has a key. `hasKey` may block on the secret store.
    static bool modelReady(std::string_view selectedModel,
                           const std::function<bool(const Provider &)> &hasKey);
};

} // namespace ondrix
