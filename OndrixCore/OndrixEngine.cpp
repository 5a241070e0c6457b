#include "OndrixCore/OndrixEngine.h"

#include "OndrixCore/Agent/MemoryTools.h"
#include "OndrixCore/Agent/SystemPrompts.h"
#include "OndrixCore/Agent/WebFetchTool.h"
#include "OndrixCore/Agent/WebSearchTool.h"
#include "OndrixCore/Anthropic/AnthropicError.h"
#include "OndrixCore/Anthropic/OllamaModels.h"
#include "OndrixCore/Anthropic/OpenAICompat.h"
#include "OndrixCore/Automations/ServiceTools.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/HTTPRequest.h"
#include "OndrixCore/Foundation/HTTPResponse.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixCore/Integrations/ComposioToolProvider.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixCore/Tasks/TaskOrigin.h"

namespace ondrix {

namespace {

constexpr double kSchedulerTickSeconds = 30.0;
constexpr double kConnectPollSeconds = 2.0;
constexpr double kKeyCheckTimeoutSeconds = 30;
constexpr const char *kAnthropicVersion = "2023-06-01";

// The per-run context of sessions made without one: the time, zone and locale of this moment.
std::string defaultContext(std::stop_token)
{
    return SystemPrompts::contextPreamble(Date::now(), Calendar::current().timeZoneID(),
                                          currentLocaleIdentifier(), std::nullopt, {});
}

} // namespace

const std::set<std::string> &OndrixEngine::foregroundOnlyTools()
{
    static const std::set<std::string> names = {"capture_screen", "point_at", "highlight_area",
                                                "computer"};
    return names;
}

OndrixEngine::OndrixEngine(AppPaths paths, std::shared_ptr<SecretStore> secrets,
                           std::optional<AppSettings> initialSettings,
                           std::shared_ptr<HTTPTransport> transport,
                           std::shared_ptr<ToolApprover> approver, LinkOpener onConnectURL,
                           ContextProvider contextProvider)
    : m_paths(std::move(paths)), m_secrets(std::move(secrets))
{
    // 0. Saves cut short by a crash leave their temporaries behind (one of secrets.json holds a
    // full copy of the keys); nothing of this engine writes yet, so every one found is stale.
    // A data folder that others can look into (made by hand, or by a version whose files were
    // not private) is closed first, so files that stay as they were are not open either.
    makeOwnFolderPrivate(m_paths.root);
    removeLeftoverTemporaries(m_paths.root);

    // 1-2. The settings, replaced as a whole when the caller brings its own.
    m_settings = std::make_shared<SettingsStore>(m_paths.settings());
    if (initialSettings) {
        try {
            m_settings->update([&](AppSettings &value) { value = *initialSettings; });
        } catch (...) {
            // The new value is in force in memory all the same; the file catches up later.
        }
    }

    // 3. The values fixed for the life of the engine.
    const AppSettings settings = m_settings->current();
    const std::string composioUserID = settings.composioUserID;
    const int64_t maxConcurrentTasks = settings.maxConcurrentTasks;

    // 4. One approver for every session, replaceable later.
    m_approverBox = std::make_shared<ApproverBox>(std::move(approver));

    // 5-7. The service addresses, from one snapshot of the environment.
    m_transport = std::move(transport);
    m_customURL = std::make_shared<LockedValue<std::string>>(settings.customProviderBaseURL);
    m_baseURLs =
        std::make_shared<const BaseURLResolver>(BaseURLResolver::currentEnvironment(), m_customURL);

    // 8. The model client; every key is read from the store at each request, so a key saved
    // later is used without a restart.
    m_client = std::make_shared<const AnthropicClient>(
        [secrets = m_secrets] { return secrets->get(SecretKey::anthropicAPIKey); }, m_transport,
        m_baseURLs->messagesBaseURL(), m_baseURLs->localBaseURL(),
        [secrets = m_secrets](SecretKey key) { return secrets->get(key); },
        [resolver = m_baseURLs](const Provider &provider, bool carriesKey) {
            return carriesKey ? resolver->providerBaseURLForKey(provider)
                              : resolver->providerBaseURL(provider);
        },
        2);

    // 9. The integration client. A changed composioUserID takes effect at the next launch.
    m_composio =
        std::make_shared<const ComposioClient>(ComposioClient::keyFrom(m_secrets), composioUserID,
                                               m_transport, m_baseURLs->integrationBaseURL());

    // 10-12. The registry and the stores.
    m_registry = std::make_shared<ToolRegistry>();
    m_memory = std::make_shared<MemoryStore>(m_paths.memory());
    m_automations = std::make_shared<AutomationStore>(m_paths.automations(), Date::now());

    // 13-14. Background tasks, each with a session of its own that never sees the screen.
    ContextProvider backgroundContext =
        contextProvider ? std::move(contextProvider) : ContextProvider(&defaultContext);
    m_tasks = std::make_shared<BackgroundTaskManager>(
        maxConcurrentTasks, m_paths.tasks(),
        [client = m_client, registry = m_registry, settingsStore = m_settings, box = m_approverBox,
         backgroundContext](
            const AgentConfiguration &configuration) -> std::shared_ptr<AgentRunning> {
            // Auto-approved tools as they are when the task starts; later edits apply to later
            // tasks.
            return std::make_shared<AgentSession>(client, registry, configuration,
                                                  SystemPrompts::background(), box,
                                                  settingsStore->current().autoApproveTools,
                                                  foregroundOnlyTools(), backgroundContext);
        });

    // 15. The scheduler, not started.
    m_scheduler = std::make_shared<AutomationScheduler>(
        m_automations, kSchedulerTickSeconds, scheduledRun(m_settings, m_tasks, m_approverBox));

    // 16. The integration tools, hidden while no usable key is stored.
    const ComposioToolProvider integrations(
        m_composio, m_approverBox,
        [settingsStore = m_settings] { return settingsStore->current().autoApproveTools; },
        onConnectURL ? std::move(onConnectURL) : LinkOpener([](const URL &) {}),
        kConnectPollSeconds);
    const std::vector<std::shared_ptr<AgentTool>> integrationTools = integrations.tools();
    m_registry->registerTools(integrationTools);
    std::vector<std::string> integrationNames;
    for (const auto &tool : integrationTools)
        integrationNames.push_back(tool->name());
    m_registry->setAvailability(integrationNames,
                                [composio = m_composio] { return composio->hasAPIKey(); });

    // 17-18. Memory and web tools.
    m_registry->registerTools(
        {std::make_shared<RememberTool>(m_memory), std::make_shared<RecallTool>(m_memory)});
    m_registry->registerTools({std::make_shared<WebSearchTool>(m_transport),
                               std::make_shared<WebFetchTool>(m_transport)});

    // 19. The settings observer. The subscription is made here, before this constructor
    // returns, so no change made afterwards can be missed.
    Channel<AppSettings> changes = m_settings->changes();
    m_threads.start(
        [changes = std::move(changes), customURL = m_customURL](std::stop_token stop) mutable {
            try {
                while (std::optional<AppSettings> value = changes.next(stop))
                    customURL->set(value->customProviderBaseURL);
            } catch (...) {
                // Stopped: the engine is going away.
            }
        });

    // 20. The service tools, last.
    m_registry->registerTools(ServiceTools::make(m_tasks, m_automations, m_settings));
}

OndrixEngine::~OndrixEngine()
{
    m_threads.stopAll();
    if (m_scheduler)
        m_scheduler->stop();
    // A service tool that locked its weak reference may still hold the manager, so its last
    // reference can go on any thread: the workers are stopped and joined here, on this one.
    if (m_tasks)
        m_tasks->shutdown();
    m_scheduler.reset();
    m_tasks.reset();
}

void OndrixEngine::setApprover(std::shared_ptr<ToolApprover> approver)
{
    m_approverBox->setApprover(std::move(approver));
}

std::shared_ptr<AgentSession>
OndrixEngine::makeCompanionSession(ContextProvider contextProvider) const
{
    const AppSettings settings = m_settings->current();
    return std::make_shared<AgentSession>(
        m_client, m_registry, settings.companionConfiguration(), SystemPrompts::companion(),
        m_approverBox, settings.autoApproveTools, std::set<std::string>{},
        contextProvider ? std::move(contextProvider) : ContextProvider(&defaultContext));
}

TaskSnapshot OndrixEngine::queueAutomation(const Automation &automation, const std::string &prompt,
                                           SettingsStore &settings, BackgroundTaskManager &tasks,
                                           const std::shared_ptr<ApproverBox> &approverBox)
{
    const AgentConfiguration configuration = settings.current().backgroundConfiguration();
    BackgroundTaskManager::BeforeStart beforeStart;
    if (!automation.requiresApprovalForActions) {
        // Runs before the record exists anywhere, so no call of the task can reach the
        // approver before its id is pre-approved.
        beforeStart = [approverBox](const UUID &taskID) { approverBox->preApprove(taskID); };
    }
    return tasks.start(automation.name, prompt,
                       TaskOrigin::automation(automation.id, automation.name), configuration,
                       beforeStart);
}

TaskSnapshot OndrixEngine::runAutomation(const Automation &automation,
                                         const std::map<std::string, std::string> &values)
{
    const std::string prompt = automation.renderPrompt(values);
    try {
        m_automations->markRun(automation.id, Date::now());
    } catch (...) {
        // A mark the disk refuses is not kept; the run goes ahead all the same.
    }
    return queueAutomation(automation, prompt, *m_settings, *m_tasks, m_approverBox);
}

AutomationScheduler::FireFunction
OndrixEngine::scheduledRun(std::shared_ptr<SettingsStore> settings,
                           std::shared_ptr<BackgroundTaskManager> tasks,
                           std::shared_ptr<ApproverBox> approverBox)
{
    return [settings = std::move(settings), tasks = std::move(tasks),
            approverBox = std::move(approverBox)](const Automation &automation) {
        // The scheduler has marked the run already, so a run that cannot start waits for its
        // next slot instead of failing at every check.
        std::string prompt;
        try {
            prompt = automation.renderPrompt({});
        } catch (...) {
            tasks->recordFailure(
                automation.name, automation.promptTemplate,
                TaskOrigin::automation(automation.id, automation.name),
                "Scheduled run skipped: " + describeCurrentException("Unknown error") +
                    ". Fill in the scheduled values in Automations.");
            return;
        }
        queueAutomation(automation, prompt, *settings, *tasks, approverBox);
    };
}

bool OndrixEngine::isStored(SecretKey key) const
{
    const std::optional<std::string> value = m_secrets->get(key);
    return value && !value->empty();
}

bool OndrixEngine::hasAnthropicKey() const
{
    return isStored(SecretKey::anthropicAPIKey);
}

bool OndrixEngine::hasComposioKey() const
{
    return isStored(SecretKey::composioAPIKey);
}

bool OndrixEngine::hasKey(const Provider &provider) const
{
    return hasKey(provider, m_customURL->value(), [this](SecretKey key) { return isStored(key); });
}

bool OndrixEngine::hasKey(const Provider &provider, std::string_view customURL,
                          const std::function<bool(SecretKey)> &isStored)
{
    switch (provider.kind) {
    case Provider::Kind::anthropic:
        return isStored(SecretKey::anthropicAPIKey);
    case Provider::Kind::local:
        return true;
    case Provider::Kind::openAICompatible:
        if (provider.id == Provider::custom().id) {
            // A local OpenAI-compatible server usually needs no key, only an address.
            if (!trimmingSpacesAndTabs(customURL).empty())
                return true;
            return isStored(SecretKey::customAPIKey);
        }
        return provider.secret && isStored(*provider.secret);
    }
    return false;
}

bool OndrixEngine::canRun() const
{
    const std::string model = ModelCatalog::info(m_settings->current().model).id;
    if (model.starts_with("local:"))
        return true;
    return hasKey(Provider::forModel(model));
}

void OndrixEngine::verifyAnthropicKey(std::stop_token stop) const
{
    const std::optional<std::string> key = m_secrets->get(SecretKey::anthropicAPIKey);
    if (!key || key->empty())
        throw AnthropicError::missingAPIKey();

    HTTPRequest request;
    request.method = "GET";
    // The key goes only where it may travel, the same as with every model request.
    request.url = m_client->baseURLForKey().appendingPathComponent("v1/models");
    request.headers = {{"x-api-key", *key}, {"anthropic-version", kAnthropicVersion}};
    request.timeoutSeconds = kKeyCheckTimeoutSeconds;

    const HTTPResponse response = m_transport->send(request, stop);
    if (response.statusCode >= 200 && response.statusCode <= 299)
        return;
    throw AnthropicClient::parseError(response.statusCode, decodeUTF8Lossy(response.body));
}

std::vector<ModelInfo> OndrixEngine::listModels(const Provider &provider,
                                                std::stop_token stop) const
{
    switch (provider.kind) {
    case Provider::Kind::anthropic:
        verifyAnthropicKey(stop);
        return ModelCatalog::all();
    case Provider::Kind::local:
        // The address the chat sends local models' requests to, which the environment may
        // override.
        return OllamaModels::installed(m_baseURLs->localBaseURL(), *m_transport, stop);
    case Provider::Kind::openAICompatible:
        break;
    }
    // The address the user just typed counts even before the settings observer has seen it.
    m_customURL->set(m_settings->current().customProviderBaseURL);
    const std::optional<std::string> key = m_client->key(provider);
    const URL baseURL =
        key ? m_baseURLs->providerBaseURLForKey(provider) : m_baseURLs->providerBaseURL(provider);
    const std::vector<std::string> names =
        OpenAICompat::listModels(provider, baseURL, key, *m_transport, stop);
    std::vector<ModelInfo> models;
    models.reserve(names.size());
    for (const std::string &name : names)
        models.push_back(ModelCatalog::remote(provider, name));
    return models;
}

} // namespace ondrix
