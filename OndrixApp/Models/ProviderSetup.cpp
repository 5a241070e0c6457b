#include "OndrixApp/Models/ProviderSetup.h"

#include "OndrixApp/Models/IntegrationAccounts.h"
#include "OndrixApp/Services/ProviderKeys.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/OndrixEngine.h"

#include <QCoroFuture>
#include <QFuture>

namespace ondrix {

ProviderSetup::ProviderSetup(std::shared_ptr<OndrixEngine> engine, SettingsUpdate updateSettings,
                             IntegrationAccounts &accounts, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_updateSettings(std::move(updateSettings)),
      m_accounts(accounts)
{
    refreshKeys();
}

ProviderSetup::~ProviderSetup()
{
    m_stop.request_stop();
}

void ProviderSetup::setLocalModels(std::vector<ModelInfo> models)
{
    if (m_localModels == models)
        return;
    m_localModels = std::move(models);
    emit localModelsChanged();
}

void ProviderSetup::setProviderModels(std::map<std::string, std::vector<ModelInfo>> models)
{
    if (m_providerModels == models)
        return;
    m_providerModels = std::move(models);
    emit providerModelsChanged();
}

QCoro::Task<ProviderSetup::Connection> ProviderSetup::connect(Provider provider, std::string key,
                                                              std::optional<std::string> baseURL)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const QPointer<ProviderSetup> self(this);
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    if (baseURL) {
        const std::string url = ProviderKeys::trimmed(*baseURL);
        engine->customURL()->set(url);
        // Awaited: the listing below reads the address from the stored settings (after a failed
        // save, the address they still hold). Named, not awaited as a temporary: GCC destroys
        // the temporaries of a co_await expression twice.
        QFuture<void> saved = m_updateSettings(
            [url](AppSettings &settings) { settings.customProviderBaseURL = url; });
        co_await saved;
        if (!self)
            co_return Connection{};
    }

    QCoro::Task<ProviderKeys::Outcome> connecting = onWorkerThread(
        this,
        [engine, provider, key](std::stop_token stop) {
            return ProviderKeys::connect(*engine, provider, key, stop);
        },
        m_stop.get_token());
    ProviderKeys::Outcome outcome = co_await connecting;

    // A pasted key was saved, or the custom provider's address changed: the outcome comes back
    // with the key states that follow.
    if (outcome.keySaved || baseURL) {
        QCoro::Task<> reading = reloadKeys();
        co_await reading;
    }
    if (outcome.providerModels) {
        std::map<std::string, std::vector<ModelInfo>> models = m_providerModels;
        models[provider.id] = std::move(*outcome.providerModels);
        setProviderModels(std::move(models));
    }
    if (outcome.chosenModel)
        m_updateSettings(
            [model = *outcome.chosenModel](AppSettings &settings) { settings.model = model; });
    co_return Connection{outcome.ok, outcome.message};
}

QCoro::Task<std::optional<std::string>> ProviderSetup::saveKey(std::string key, SecretKey slot)
{
    ONDRIX_ASSERT_GUI_THREAD();
    QCoro::Task<std::optional<std::string>> storing =
        onWorkerThread(this, [secrets = m_engine->secrets(), key = std::move(key), slot] {
            return ProviderKeys::store(*secrets, key, slot);
        });
    std::optional<std::string> error = co_await storing;
    if (error)
        co_return error;
    QCoro::Task<> reading = reloadKeys();
    co_await reading;
    if (slot == SecretKey::composioAPIKey)
        m_accounts.refresh();
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> ProviderSetup::removeKey(Provider provider)
{
    ONDRIX_ASSERT_GUI_THREAD();
    std::optional<std::string> failure;
    if (provider.secret) {
        QCoro::Task<std::optional<std::string>> removing = saveKey(std::string(), *provider.secret);
        failure = co_await removing;
    }
    std::map<std::string, std::vector<ModelInfo>> models = m_providerModels;
    if (models.erase(provider.id) > 0)
        setProviderModels(std::move(models));
    co_return failure;
}

std::optional<std::string> ProviderSetup::maskedKey(SecretKey slot) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (!m_keys)
        return std::nullopt;
    const auto found = m_keys->stored.find(slot);
    return found == m_keys->stored.end() ? std::nullopt : found->second;
}

bool ProviderSetup::isStored(SecretKey slot) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return m_keys && m_keys->stored.contains(slot);
}

bool ProviderSetup::hasKey(const Provider &provider) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return OndrixEngine::hasKey(provider, m_keys ? m_keys->customURL : std::string(),
                                [this](SecretKey slot) { return isStored(slot); });
}

void ProviderSetup::refreshKeys()
{
    ONDRIX_ASSERT_GUI_THREAD();
    reloadKeys();
}

QCoro::Task<> ProviderSetup::reloadKeys()
{
    const unsigned reading = ++m_keysStarted;
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<KeyStates> asking = onWorkerThread(this, [engine] {
        KeyStates states;
        states.customURL = engine->customURL()->value();
        for (SecretKey slot : kAllSecretKeys) {
            const std::optional<std::string> value = engine->secrets()->get(slot);
            if (value && !value->empty())
                states.stored.emplace(slot, ProviderKeys::masked(value));
        }
        return states;
    });
    KeyStates states = co_await asking;
    if (reading < m_keysPublished)
        co_return;
    m_keysPublished = reading;
    if (m_keys == states)
        co_return;
    m_keys = std::move(states);
    emit keysChanged();
}

QCoro::Task<std::optional<std::string>> ProviderSetup::testAnthropicKey()
{
    ONDRIX_ASSERT_GUI_THREAD();
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<std::optional<std::string>> checking = onWorkerThread(
        this,
        [engine](std::stop_token stop) -> std::optional<std::string> {
            try {
                engine->verifyAnthropicKey(stop);
                return std::nullopt;
            } catch (...) {
                return describeCurrentException("Unknown error");
            }
        },
        m_stop.get_token());
    std::optional<std::string> failure = co_await checking;
    co_return failure;
}

bool ProviderSetup::modelReady(const std::string &model) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return ProviderKeys::modelReady(model,
                                    [this](const Provider &provider) { return hasKey(provider); });
}

std::vector<ModelInfo> ProviderSetup::availableModels(const std::string &model) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return ProviderKeys::availableModels(model, m_providerModels, m_localModels);
}

QCoro::Task<std::vector<ModelInfo>> ProviderSetup::listLocalModels(std::stop_token stop)
{
    ONDRIX_ASSERT_GUI_THREAD();
    // The engine's one listing, at its own address of the local server (the one the chat sends
    // local models' requests to). An absent server has no models; the answer is never an error.
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    QCoro::Task<std::vector<ModelInfo>> listing = onWorkerThread(
        this,
        [engine](std::stop_token stop) { return engine->listModels(Provider::local(), stop); },
        stop);
    std::vector<ModelInfo> models = co_await listing;
    if (stop.stop_requested())
        co_return std::vector<ModelInfo>();
    setLocalModels(models);
    co_return models;
}

void ProviderSetup::refreshLocalModels()
{
    ONDRIX_ASSERT_GUI_THREAD();
    listLocalModels();
}

void ProviderSetup::selectFirstLocalModel(const std::vector<ModelInfo> &listed)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (listed.empty())
        return;
    m_updateSettings([id = listed.front().id](AppSettings &settings) { settings.model = id; });
}

} // namespace ondrix
