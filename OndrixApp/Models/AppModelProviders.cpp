// The model's provider keys, model lists and app-integration accounts: its published state and
// commands, kept by ProviderSetup and IntegrationAccounts.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/WorkerHop.h"

namespace ondrix {

QCoro::Task<AppModel::ProviderConnection>
AppModel::connectProvider(Provider provider, std::string key, std::optional<std::string> baseURL)
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->connect(std::move(provider), std::move(key), std::move(baseURL));
}

QCoro::Task<std::optional<std::string>> AppModel::saveKey(std::string key, SecretKey slot)
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->saveKey(std::move(key), slot);
}

std::optional<std::string> AppModel::maskedKey(SecretKey slot) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->maskedKey(slot);
}

bool AppModel::isKeyStored(SecretKey slot) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->isStored(slot);
}

bool AppModel::keysRead() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->keysRead();
}

void AppModel::refreshKeys()
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_providers->refreshKeys();
}

QCoro::Task<std::optional<std::string>> AppModel::testAnthropicKey()
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->testAnthropicKey();
}

bool AppModel::modelReady() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->modelReady(m_settings.model);
}

std::vector<ModelInfo> AppModel::availableModels() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->availableModels(m_settings.model);
}

QCoro::Task<std::vector<ModelInfo>> AppModel::listLocalModels(std::stop_token stop)
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_providers->listLocalModels(std::move(stop));
}

void AppModel::refreshLocalModels()
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_providers->refreshLocalModels();
}

void AppModel::selectFirstLocalModel(const std::vector<ModelInfo> &listed)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_providers->selectFirstLocalModel(listed);
}

void AppModel::refreshConnections()
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_accounts->refresh();
}

void AppModel::connectToolkit(const std::string &toolkit)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_accounts->connect(toolkit);
}

void AppModel::disconnectAccount(const ComposioConnectedAccount &account)
{
    ONDRIX_ASSERT_GUI_THREAD();
    m_accounts->disconnect(account);
}

} // namespace ondrix
