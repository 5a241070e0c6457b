// The model's provider keys and model lists.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/ProviderKeys.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Foundation/Error.h"

#include <QCoroFuture>
#include <QFuture>

namespace ondrix {

QCoro::Task<AppModel::ProviderConnection>
AppModel::connectProvider(Provider provider, std::string key, std::optional<std::string> baseURL)
{
    ONDRIX_ASSERT_GUI_THREAD();
    const QPointer<AppModel> self(this);
    const std::shared_ptr<OndrixEngine> engine = m_engine;
    if (baseURL) {
        const std::string url = ProviderKeys::trimmed(*baseURL);
        engine->customURL()->set(url);
        // Awaited: the listing below reads the address from the stored settings (after a failed
        // save, the address they still hold). Named, not awaited as a temporary: GCC destroys
        // the temporaries of a co_await expression twice.
        QFuture<void> saved =
            updateSettings([url](AppSettings &settings) { settings.customProviderBaseURL = url; });
        co_await saved;
        if (!self)
            co_return ProviderConnection{};
    }

    QCoro::Task<ProviderKeys::Outcome> connecting = onWorkerThread(
        this,
        [engine, provider, key](std::stop_token stop) {
            return ProviderKeys::connect(*engine, provider, key, stop);
        },
        m_stopWaits.get_token());
    ProviderKeys::Outcome outcome = co_await connecting;

    if (outcome.keySaved)
        emit keysChanged();
    if (outcome.providerModels) {
        std::map<std::string, std::vector<ModelInfo>> models = m_providerModels;
        models[provider.id] = std::move(*outcome.providerModels);
        setProviderModels(std::move(models));
    }
    if (outcome.chosenModel)
        updateSettings(
            [model = *outcome.chosenModel](AppSettings &settings) { settings.model = model; });
    co_return ProviderConnection{outcome.ok, outcome.message};
}

std::optional<std::string> AppModel::saveKey(const std::string &key, SecretKey slot)
{
    ONDRIX_ASSERT_GUI_THREAD();
    if (std::optional<std::string> error = ProviderKeys::store(*m_engine->secrets(), key, slot))
        return error;
    emit keysChanged();
    if (slot == SecretKey::composioAPIKey)
        refreshConnections();
    return std::nullopt;
}

std::optional<std::string> AppModel::maskedKey(SecretKey slot) const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return ProviderKeys::masked(m_engine->secrets()->get(slot));
}

QCoro::Task<std::optional<std::string>> AppModel::testAnthropicKey()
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
        m_stopWaits.get_token());
    std::optional<std::string> failure = co_await checking;
    co_return failure;
}

bool AppModel::modelReady() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return ProviderKeys::modelReady(
        m_settings.model, [this](const Provider &provider) { return m_engine->hasKey(provider); });
}

std::vector<ModelInfo> AppModel::availableModels() const
{
    ONDRIX_ASSERT_GUI_THREAD();
    return ProviderKeys::availableModels(m_settings.model, m_providerModels, m_localModels);
}

void AppModel::refreshLocalModels()
{
    ONDRIX_ASSERT_GUI_THREAD();
    reloadLocalModels();
}

QCoro::Task<> AppModel::reloadLocalModels()
{
    const std::shared_ptr<HTTPTransport> transport = m_engine->transport();
    // An absent server has no models; the answer is never an error.
    QCoro::Task<std::vector<ModelInfo>> listing = onWorkerThread(
        this,
        [transport, server = m_localModelServer](std::stop_token stop) {
            return OllamaModels::installed(server, *transport, stop);
        },
        m_stopWaits.get_token());
    std::vector<ModelInfo> models = co_await listing;
    setLocalModels(std::move(models));
}

} // namespace ondrix
