#pragma once
// Model providers as the windows set them up: the stored keys (saved, masked, checked), the
// models the local server and the chat-completions providers offer, and connecting a provider
// end to end. Requests run on workers; a result that comes back after the object went resumes
// nothing. GUI thread only: its public members defined out of line assert it in Debug builds.
//
// The secret store is read and written only on workers (a locked keyring may wait on a password
// dialog for as long as the user likes): the windows read the key states as last published, which
// are read again whenever they may have changed, and keysChanged() says when they did.

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "OndrixCore/Values/SecretKey.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

namespace test {
struct ModelAccess;
}

class IntegrationAccounts;
class OndrixEngine;

class ProviderSetup final : public QObject
{
    Q_OBJECT

public:
    // Hands a settings mutation to the store, in order with every other one; the future
    // finishes once the save was tried.
    using SettingsUpdate = std::function<QFuture<void>(std::function<void(AppSettings &)>)>;

    // What connecting a provider came to: whether it worked, and the sentence to show.
    struct Connection
    {
        bool ok = false;
        std::string message;
    };

    // The local models are listed from the engine's address of the local server. A saved
    // integration key reloads `accounts` (which must outlive this object). Starts reading the
    // key states.
    ProviderSetup(std::shared_ptr<OndrixEngine> engine, SettingsUpdate updateSettings,
                  IntegrationAccounts &accounts, QObject *parent = nullptr);
    // The requests under way give up.
    ~ProviderSetup() override;

    // The models installed on the local model server, as the last listing found them.
    const std::vector<ModelInfo> &localModels() const { return m_localModels; }
    // The model lists fetched from chat-completions providers, by provider id.
    const std::map<std::string, std::vector<ModelInfo>> &providerModels() const
    {
        return m_providerModels;
    }

    // Stores `baseURL` (when given, trimmed) as the custom provider's address, saves the pasted
    // key, lists the provider's models and selects one (see ProviderKeys). Never throws.
    QCoro::Task<Connection> connect(Provider provider, std::string key,
                                    std::optional<std::string> baseURL);
    // Saves a pasted key in `slot` (an empty one deletes it) on a worker; none on success, else
    // the text to show. Once saved, the key states are read again before it returns.
    QCoro::Task<std::optional<std::string>> saveKey(std::string key, SecretKey slot);
    // Deletes the stored key of `provider` (which must have a slot) as saveKey() does, and drops
    // the models listed for it, whether or not the key could be deleted.
    QCoro::Task<std::optional<std::string>> removeKey(Provider provider);
    // Checks the stored Anthropic key with the service; none when it works, else why not.
    QCoro::Task<std::optional<std::string>> testAnthropicKey();

    // The key states as last read: whether they were read at all yet (until then no slot holds
    // a key), the stored key of `slot` masked as "sk-ant-…WXYZ" (see ProviderKeys::masked; none
    // when shorter than 9 characters), whether `slot` holds a key, and whether `provider` can be
    // used (see OndrixEngine::hasKey).
    bool keysRead() const { return m_keys.has_value(); }
    std::optional<std::string> maskedKey(SecretKey slot) const;
    bool isStored(SecretKey slot) const;
    bool hasKey(const Provider &provider) const;
    // Reads the key states again on a worker; keysChanged() follows when they changed. A reading
    // never replaces one started after it.
    void refreshKeys();
    // Whether `model` can be used: a local one always, another with its provider's key.
    bool modelReady(const std::string &model) const;
    // The models the pickers offer beside the selected `model` (see ProviderKeys).
    std::vector<ModelInfo> availableModels(const std::string &model) const;

    // Lists the models of the local model server (the engine's address, which the environment
    // may override) on a worker, publishes them and returns them sorted by name; an absent
    // server has none. A listing given up through `stop` returns none and publishes nothing.
    QCoro::Task<std::vector<ModelInfo>> listLocalModels(std::stop_token stop = {});
    // The same, for whoever needs no answer.
    void refreshLocalModels();
    // Selects the first of `listed` (local models as a listing returned them); nothing when it is
    // empty.
    void selectFirstLocalModel(const std::vector<ModelInfo> &listed);

signals:
    void localModelsChanged();
    void providerModelsChanged();
    // A key was saved or removed.
    void keysChanged();

private:
    // What the secret store held when last read: each slot that holds a key, with its masked
    // form; and the custom provider's address as then seen.
    struct KeyStates
    {
        std::map<SecretKey, std::optional<std::string>> stored;
        std::string customURL;
        bool operator==(const KeyStates &) const = default;
    };

    // Only the model's own listings publish the local models and the providers' models.
    void setLocalModels(std::vector<ModelInfo> models);
    void setProviderModels(std::map<std::string, std::vector<ModelInfo>> models);

    // The window snapshots stage model lists no provider listed, and tests reach them through
    // their own narrow access; nothing else does.
    friend class Snapshots;
    friend struct test::ModelAccess;

    QCoro::Task<> reloadKeys();

    const std::shared_ptr<OndrixEngine> m_engine;
    const SettingsUpdate m_updateSettings;
    IntegrationAccounts &m_accounts;
    std::vector<ModelInfo> m_localModels;
    std::map<std::string, std::vector<ModelInfo>> m_providerModels;
    std::optional<KeyStates> m_keys;
    // Numbers the readings of the key states in the order started: one that ends after a later
    // one was published publishes nothing.
    unsigned m_keysStarted = 0;
    unsigned m_keysPublished = 0;
    // Ends the waits on workers when this object goes.
    std::stop_source m_stop;
};

} // namespace ondrix
