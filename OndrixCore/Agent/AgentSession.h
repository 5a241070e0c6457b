#pragma once
// The agent loop of one conversation: it keeps the history and the total usage, and for each
// prompt runs model turns and tool calls until the model stops, a limit or a loop guard stops
// it, the user cancels, or an error ends it, reporting everything as a stream of AgentEvent
// that always ends with one `finished`.
//
// Thread-safe: every call may come from any thread and none waits for a run. Each run works on
// a thread the session owns (a ThreadOwner); the session's lock guards its state only and is
// never held across the model stream, a tool, the approver or the context provider. The
// destructor stops every run and joins its thread, so a session must not be destroyed from
// inside one of its own runs (a tool, the approver or the context provider): that asserts in
// Debug.

#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/AgentRunning.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolExecution.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/ContentBlock.h"
#include "OndrixCore/Anthropic/MessageParam.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Values/AgentConfiguration.h"
#include "OndrixCore/Values/ToolOutput.h"
#include "OndrixCore/Values/Usage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class AgentSession final : public AgentRunning
{
public:
    using ToolCall = ondrix::ToolCall;
    // Gives the live context text of a run (put before the user's words when not empty).
    // Called once per run on the run's thread; may block, honouring `stop`. A provider that
    // throws adds no context.
    using ContextProvider = std::function<std::string(std::stop_token stop)>;

    // The most "pause_turn" continuations one run may make.
    static constexpr int64_t maxPauseContinuations = 5;

    // `client` and `registry` are shared with every other session and never replaced.
    AgentSession(std::shared_ptr<const AnthropicClient> client,
                 std::shared_ptr<ToolRegistry> registry, AgentConfiguration configuration,
                 std::string systemPrompt, std::shared_ptr<ToolApprover> approver,
                 std::set<std::string> autoApprove = {}, std::set<std::string> excludedTools = {},
                 ContextProvider contextProvider = {});
    // Stops every run and waits for their threads.
    ~AgentSession() override;
    AgentSession(const AgentSession &) = delete;
    AgentSession &operator=(const AgentSession &) = delete;

    // The configuration is read once at the start of a run; the other settings afresh at every
    // step (system prompt, excluded tools, context management) or turn (approver, names).
    AgentConfiguration configuration() const;
    void setConfiguration(AgentConfiguration configuration);
    std::string systemPrompt() const;
    void setSystemPrompt(std::string systemPrompt);
    std::shared_ptr<ToolApprover> approver() const;
    void setApprover(std::shared_ptr<ToolApprover> approver);
    // Tool and toolset names that run without asking.
    std::set<std::string> autoApprove() const;
    void setAutoApprove(std::set<std::string> names);
    // Tool and toolset names hidden from the model and refused if called.
    std::set<std::string> excludedTools() const;
    void setExcludedTools(std::set<std::string> names);
    ContextProvider contextProvider() const;
    void setContextProvider(ContextProvider provider);
    // Whether requests that carry tools also carry the default context-management rule.
    bool useContextManagement() const;
    void setUseContextManagement(bool use);

    // A copy of the conversation, oldest message first.
    std::vector<MessageParam> history() const;
    // The usage of every reply since creation or the last reset().
    Usage totalUsage() const;
    // Whether a run is in progress.
    bool isRunning() const;

    // Stops the run in progress, if any, and forgets it at once; empties the history and
    // zeroes the usage. The stopped run writes nothing into the new conversation. Emits
    // nothing and does not wait.
    void reset();

    // Asks the run in progress, if any, to stop; it ends by itself with `finished`. Does not
    // wait.
    void cancel() override;

    // Starts a run for `prompt` with `images` attached before it and returns its event stream at
    // once. While another run is in progress the stream holds only an error and `finished`.
    // A stop requested on context.stop, or the reader dropping the stream, stops this run only.
    Channel<AgentEvent> run(const std::string &prompt, const std::vector<ToolResultContent> &images,
                            const ToolContext &context) override;

    // The same with ready content blocks as the user's turn.
    Channel<AgentEvent> send(std::vector<ContentBlock> blocks, const ToolContext &context);

private:
    struct Run;
    struct StepSettings;

    // The body of a run's thread.
    void execute(const Run &run, std::vector<ContentBlock> blocks, ToolContext context,
                 ChannelSender<AgentEvent> events);
    // The loop of model turns; gives the final text. Throws to end the run as failed.
    void loop(const Run &run, std::vector<ContentBlock> blocks, const ToolContext &context,
              const ChannelSender<AgentEvent> &events, std::string &finalText);

    // History and usage writes of a run; dropped when a reset() came since the run started.
    void appendUser(const Run &run, std::vector<ContentBlock> blocks);
    void appendAssistant(const Run &run, std::vector<ContentBlock> blocks);
    void addUsage(const Run &run, const Usage &usage);
    void closeDanglingToolUses(const Run &run, const std::string &reason);
    // What a step reads afresh. Throws Cancelled when the run belongs to an older conversation.
    StepSettings stepSettings(const Run &run) const;

    void appendUserLocked(std::vector<ContentBlock> blocks) ONDRIX_REQUIRES(m_mutex);
    // The stop of the run held, if any, to request once the lock is released.
    std::optional<std::stop_source> runningStopLocked() const ONDRIX_REQUIRES(m_mutex);

    const std::shared_ptr<const AnthropicClient> m_client;
    const std::shared_ptr<ToolRegistry> m_registry;

    mutable Mutex m_mutex;
    AgentConfiguration m_configuration ONDRIX_GUARDED_BY(m_mutex);
    std::string m_systemPrompt ONDRIX_GUARDED_BY(m_mutex);
    std::shared_ptr<ToolApprover> m_approver ONDRIX_GUARDED_BY(m_mutex);
    std::set<std::string> m_autoApprove ONDRIX_GUARDED_BY(m_mutex);
    std::set<std::string> m_excludedTools ONDRIX_GUARDED_BY(m_mutex);
    ContextProvider m_contextProvider ONDRIX_GUARDED_BY(m_mutex);
    bool m_useContextManagement ONDRIX_GUARDED_BY(m_mutex) = true;
    std::vector<MessageParam> m_history ONDRIX_GUARDED_BY(m_mutex);
    Usage m_totalUsage ONDRIX_GUARDED_BY(m_mutex);
    // Bumped by reset(): runs of an older generation no longer write.
    uint64_t m_generation ONDRIX_GUARDED_BY(m_mutex) = 0;
    uint64_t m_nextRunID ONDRIX_GUARDED_BY(m_mutex) = 1;
    // The run held, if any, and its stop.
    std::optional<uint64_t> m_running ONDRIX_GUARDED_BY(m_mutex);
    std::stop_source m_runningStop ONDRIX_GUARDED_BY(m_mutex);

    // The runs' threads, the held one and forgotten ones alike. Last: they are stopped and
    // joined before anything they use goes.
    ThreadOwner m_threads;
};

} // namespace ondrix
