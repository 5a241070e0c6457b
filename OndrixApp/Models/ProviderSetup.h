#pragma once
// Model providers as the windows set them up: the stored keys (saved, masked, checked), the
// models the local server and the chat-completions providers offer, and connecting a provider
// end to end. Requests run on workers; a result that comes back after the object went resumes
// nothing. GUI thread only.

#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Foundation/URL.h"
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

    // `localModelServer`: where the local models are listed. A saved integration key reloads
    // `accounts` (which must outlive this object).
    ProviderSetup(std::shared_ptr<OndrixEngine> engine, URL localModelServer,
                  SettingsUpdate updateSettings, IntegrationAccounts &accounts,
                  QObject *parent = nullptr);
    // The requests under way give up.
    ~ProviderSetup() override;

    // The models installed on the local model server.
    const std::vector<ModelInfo> &localModels() const { return m_localModels; }
    void setLocalModels(std::vector<ModelInfo> models);
    // The model lists fetched from chat-completions providers, by provider id.
    const std::map<std::string, std::vector<ModelInfo>> &providerModels() const
    {
        return m_providerModels;
    }
    void setProviderModels(std::map<std::string, std::vector<ModelInfo>> models);

    // Stores `baseURL` (when given, trimmed) as the custom provider's address, saves the pasted
    // key, lists the provider's models and selects one (see ProviderKeys). Never throws.
    QCoro::Task<Connection> connect(Provider provider, std::string key,
                                    std::optional<std::string> baseURL);
    // Saves a pasted key in `slot` (an empty one deletes it); none on success, else the text to
    // show. Reads and writes the secret store on the calling (GUI) thread.
    std::optional<std::string> saveKey(const std::string &key, SecretKey slot);
    // The stored key of `slot` masked as "sk-ant-…WXYZ" (see ProviderKeys::masked); none when
    // shorter than 9 characters.
    std::optional<std::string> maskedKey(SecretKey slot) const;
    // Checks the stored Anthropic key with the service; none when it works, else why not.
    QCoro::Task<std::optional<std::string>> testAnthropicKey();
    // Whether `model` can be used: a local one always, another with its provider's key.
    bool modelReady(const std::string &model) const;
    // The models the pickers offer beside the selected `model` (see ProviderKeys).
    std::vector<ModelInfo> availableModels(const std::string &model) const;
    // Reloads the models of the local model server.
    void refreshLocalModels();

signals:
    void localModelsChanged();
    void providerModelsChanged();
    // A key was saved or removed.
    void keysChanged();

private:
    QCoro::Task<> reloadLocalModels();

    const std::shared_ptr<OndrixEngine> m_engine;
    const URL m_localModelServer;
    const SettingsUpdate m_updateSettings;
    IntegrationAccounts &m_accounts;
    std::vector<ModelInfo> m_localModels;
    std::map<std::string, std::vector<ModelInfo>> m_providerModels;
    // Ends the waits on workers when this object goes.
    std::stop_source m_stop;
};

} // namespace ondrix
