#pragma once
// The core object of the assistant. The application builds exactly one at launch and keeps it
// for the life of the process; tests build and drop as many as they like. From the data folder,
// the secret store, a transport and three hooks of the application (approver, link opener,
// context provider) it builds every store, client and agent tool that does not depend on the
// interface, registers the tools in one registry, and makes agent sessions: the companion
// session beside the pointer and one session per background task. Every approval of every
// session passes through its approver box.
//
// Thread-safe: every call may come from any thread. The constructor and the calls that read a
// secret or reach the network block; never call those from the GUI thread. The engine owns its
// threads (the settings observer, the scheduler's loop, the task workers) and stops and joins
// them in its destructor; destroy the companion sessions it made before the engine.

#include "OndrixCore/Agent/AgentSession.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"
#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Automations/AutomationScheduler.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "OndrixCore/Engine/ApproverBox.h"
#include "OndrixCore/Engine/BaseURLResolver.h"
#include "OndrixCore/Foundation/HTTPTransport.h"
#include "OndrixCore/Foundation/LockedValue.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Integrations/ComposioClient.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/AppSettings.h"
#include "OndrixCore/Storage/SecretStore.h"
#include "OndrixCore/Storage/SettingsStore.h"
#include "OndrixCore/Tasks/BackgroundTaskManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class OndrixEngine final
{
public:
    // Receives the sign-in link of an app that the integration tools start connecting, so the
    // interface can open it. Called from any thread.
    using LinkOpener = std::function<void(const URL &)>;
    // The per-run context text of a session (see AgentSession::ContextProvider).
    using ContextProvider = AgentSession::ContextProvider;

    // The tools that act on the screen the user is looking at; only the companion may use them.
    static const std::set<std::string> &foregroundOnlyTools();

    // Builds everything in a fixed order (see the .cpp file). `initialSettings`, when given,
    // replaces the stored settings before anything reads them (a failed write is ignored).
    // The base-URL variables are read from the environment once, here. `onConnectURL` may be
    // empty (links are then dropped); without `contextProvider` background sessions get the
    // current time, zone and locale. `secrets`, `transport` and `approver` must not be null.
    // First the data folder, when it is the user's own, is closed to others (mode 0700) and
    // temporary files that saves cut short by a crash left in it are removed.
    // Never throws for a bad file or variable; blocks on the data folder.
    OndrixEngine(AppPaths paths, std::shared_ptr<SecretStore> secrets,
                 std::optional<AppSettings> initialSettings,
                 std::shared_ptr<HTTPTransport> transport, std::shared_ptr<ToolApprover> approver,
                 LinkOpener onConnectURL = {}, ContextProvider contextProvider = {});
    // Stops the settings observer, the scheduler and the task workers (shutting the task manager
    // down even when a tool still holds it), and waits for them.
    ~OndrixEngine();
    OndrixEngine(const OndrixEngine &) = delete;
    OndrixEngine &operator=(const OndrixEngine &) = delete;

    // What the engine was built from and what it built; each is set once and never replaced.
    const AppPaths &paths() const { return m_paths; }
    const std::shared_ptr<SecretStore> &secrets() const { return m_secrets; }
    const std::shared_ptr<SettingsStore> &settings() const { return m_settings; }
    const std::shared_ptr<const AnthropicClient> &client() const { return m_client; }
    const std::shared_ptr<const ComposioClient> &composio() const { return m_composio; }
    const std::shared_ptr<ToolRegistry> &registry() const { return m_registry; }
    const std::shared_ptr<MemoryStore> &memory() const { return m_memory; }
    const std::shared_ptr<AutomationStore> &automations() const { return m_automations; }
    const std::shared_ptr<BackgroundTaskManager> &tasks() const { return m_tasks; }
    // Built but not started: the application starts it once the interface is up.
    const std::shared_ptr<AutomationScheduler> &scheduler() const { return m_scheduler; }
    // The custom provider's base URL as last seen in the settings.
    const std::shared_ptr<LockedValue<std::string>> &customURL() const { return m_customURL; }
    const std::shared_ptr<HTTPTransport> &transport() const { return m_transport; }
    const std::shared_ptr<ApproverBox> &approverBox() const { return m_approverBox; }
    const BaseURLResolver &baseURLs() const { return *m_baseURLs; }

    // The approver box, as every session sees it.
    std::shared_ptr<ToolApprover> approver() const { return m_approverBox; }
    // Replaces the approver in the box; sessions already made ask the new one from their next
    // request on.
    void setApprover(std::shared_ptr<ToolApprover> approver);

    // A new companion session: the settings' model, companion effort and web search, 16000
    // tokens, 25 steps, the companion prompt, the box as approver, the settings' auto-approved
    // tools, nothing excluded, and `contextProvider` (the default one when empty).
    std::shared_ptr<AgentSession> makeCompanionSession(ContextProvider contextProvider = {}) const;

    // Runs an automation on demand: renders its prompt with `values` (throws TemplateError,
    // with nothing marked and no task made), marks it run, and queues a background task titled
    // with its name under the settings' background configuration. When the automation does not
    // require approval for actions, the task's id is pre-approved before the task can start.
    // Returns the record as it is right after queueing. Blocks on the stores' file writes.
    TaskSnapshot runAutomation(const Automation &automation,
                               const std::map<std::string, std::string> &values);

    // Whether an Anthropic key, or an app-integration key, is stored (not empty).
    bool hasAnthropicKey() const;
    bool hasComposioKey() const;
    // Whether the provider can be used: the local server always; the custom provider with a
    // base URL or a key; others with their key.
    bool hasKey(const Provider &provider) const;
    // The same rule over what is known of the store without reading it: `customURL` is the
    // custom provider's base URL as last seen, `isStored` whether a slot holds a key.
    static bool hasKey(const Provider &provider, std::string_view customURL,
                       const std::function<bool(SecretKey)> &isStored);
    // Whether the model selected in the settings can be used.
    bool canRun() const;

    // Checks the stored Anthropic key against the messages service's model list. Throws
    // AnthropicError (missingAPIKey without a request, or the parsed error of a refusal),
    // UnsafeKeyAddress (without a request) when ONDRIX_ANTHROPIC_BASE_URL sends it over plain
    // http to another computer, the transport's error, or Cancelled. Blocks on the network.
    void verifyAnthropicKey(std::stop_token stop = {}) const;

    // The models a provider offers: the built-in catalogue once the Anthropic key checks out;
    // the installed local models (never throws); or a chat-completions provider's list, as
    // model descriptions in the provider's order. Throws what the check or the listing throws,
    // and UnsafeKeyAddress, before any request, when a key would go over plain http to another
    // computer. Blocks on the network.
    std::vector<ModelInfo> listModels(const Provider &provider, std::stop_token stop = {}) const;

private:
    // The scheduler's fire action: renders the automation with its scheduled values and
    // defaults and queues its task, or records a failed task saying why the run was skipped.
    static AutomationScheduler::FireFunction
    scheduledRun(std::shared_ptr<SettingsStore> settings,
                 std::shared_ptr<BackgroundTaskManager> tasks,
                 std::shared_ptr<ApproverBox> approverBox);

    // Queues an automation's rendered prompt under the settings' background configuration,
    // pre-approving the task when the automation needs no approval for actions.
    static TaskSnapshot queueAutomation(const Automation &automation, const std::string &prompt,
                                        SettingsStore &settings, BackgroundTaskManager &tasks,
                                        const std::shared_ptr<ApproverBox> &approverBox);

    bool isStored(SecretKey key) const;

    AppPaths m_paths;
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<SettingsStore> m_settings;
    std::shared_ptr<ApproverBox> m_approverBox;
    std::shared_ptr<LockedValue<std::string>> m_customURL;
    std::shared_ptr<const BaseURLResolver> m_baseURLs;
    std::shared_ptr<HTTPTransport> m_transport;
    std::shared_ptr<const AnthropicClient> m_client;
    std::shared_ptr<const ComposioClient> m_composio;
    std::shared_ptr<ToolRegistry> m_registry;
    std::shared_ptr<MemoryStore> m_memory;
    std::shared_ptr<AutomationStore> m_automations;
    std::shared_ptr<BackgroundTaskManager> m_tasks;
    std::shared_ptr<AutomationScheduler> m_scheduler;

    // The settings observer: copies each new custom provider URL of the settings into
    // m_customURL. Declared last so it stops before anything it uses goes.
    ThreadOwner m_threads;
};

} // namespace ondrix
