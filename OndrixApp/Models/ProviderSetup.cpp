#include "OndrixApp/Models/ProviderSetup.h"

#include "OndrixApp/Models/IntegrationAccounts.h"
#include "OndrixApp/Services/ProviderKeys.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/OndrixEngine.h"

#include <QCoroFuture>
#include <QFuture>

namespace ondrix {

ProviderSetup::ProviderSetup(std::shared_ptr<OndrixEngine> engine, URL localModelServer,
                             SettingsUpdate updateSettings, IntegrationAccounts &accounts,
                             QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_localModelServer(std::move(localModelServer)),
      m_updateSettings(std::move(updateSettings)), m_accounts(accounts)
{}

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

    if (outcome.keySaved)
        emit keysChanged();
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

std::optional<std::string> ProviderSetup::saveKey(const std::string &key, SecretKey slot)
{
    if (std::optional<std::string> error = ProviderKeys::store(*m_engine->secrets(), key, slot))
        return error;
    emit keysChanged();
    if (slot == SecretKey::composioAPIKey)
        m_accounts.refresh();
    return std::nullopt;
}

std::optional<std::string> ProviderSetup::maskedKey(SecretKey slot) const
{
    return ProviderKeys::masked(m_engine->secrets()->get(slot));
}

QCoro::Task<std::optional<std::string>> ProviderSetup::testAnthropicKey()
{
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
    return ProviderKeys::modelReady(
        model, [this](const Provider &provider) { return m_engine->hasKey(provider); });
}

std::vector<ModelInfo> ProviderSetup::availableModels(const std::string &model) const
{
    return ProviderKeys::availableModels(model, m_providerModels, m_localModels);
}

void ProviderSetup::refreshLocalModels()
{
    reloadLocalModels();
}

QCoro::Task<> ProviderSetup::reloadLocalModels()
{
    const std::shared_ptr<HTTPTransport> transport = m_engine->transport();
    // An absent server has no models; the answer is never an error.
    QCoro::Task<std::vector<ModelInfo>> listing = onWorkerThread(
        this,
        [transport, server = m_localModelServer](std::stop_token stop) {
            return OllamaModels::installed(server, *transport, stop);
        },
        m_stop.get_token());
    std::vector<ModelInfo> models = co_await listing;
    setLocalModels(std::move(models));
}

} // namespace ondrix
