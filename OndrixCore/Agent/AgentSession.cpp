/*
 * Runs a conversation with the model, one thread per run. send() claims the session under the lock
 * and starts execute(), which calls loop() and turns whatever that throws into closing events.
 * loop() sends the whole history at each step, streams the reply out, runs the requested tools and
 * goes round again until a stop reason, a limit, the loop guard or an error ends it. The lock is
 * held only for short reads and writes of the session's state. A run's history and usage writes
 * are checked against its generation, so those that come after a reset() are dropped.
 */
#include "OndrixCore/Agent/AgentSession.h"

#include "OndrixCore/Anthropic/MessageAccumulator.h"
#include "OndrixCore/Anthropic/MessagesRequest.h"
#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

namespace {

const std::string kStillWorking = "Still working on the previous request.";
const std::string kTooManyPauses = "Stopped after too many long-running server tool continuations.";
const std::string kLengthLimit = "The response hit the length limit and was cut off.";
const std::string kDefaultRefusal = "Claude declined to help with this request.";
// Takes the place of the refused reply in the history and as the final text; the explanation goes
// out only as an event.
const std::string kRefusalReply = "I can't help with that request.";
// This text and the next two go into the history as error results, where the model reads them on
// the next request. They are not sent as events.
const std::string kCutOffToolResult = "Response was cut off before this tool could run.";
const std::string kCancelledToolResult = "Cancelled by user.";
const std::string kInterruptedToolResult = "Interrupted by an error.";

std::string stepLimitMessage(int64_t limit)
{
    // A limit of 25 gives "Stopped after 25 steps."
    return "Stopped after " + std::to_string(limit) + " steps.";
}

// The "query" of a completed server-side web search call, if the block is one.
std::optional<std::string> webSearchQuery(const ContentBlock &block)
{
    // Only a block kept as raw JSON can be a server-side call. Raw blocks of other types, other
    // server tools and an input that is missing or not an object all give nullopt, so the caller
    // reports nothing.
    const auto *raw = block.as<ContentBlock::Raw>();
    if (!raw)
        return std::nullopt;
    const JSONValue &value = raw->value;
    if (value.string("type") != "server_tool_use" || value.string("name") != "web_search")
        return std::nullopt;
    const JSONValue *input = value.find("input");
    if (!input || !input->objectPointer())
        return std::nullopt;
    return input->string("query");
}

} // namespace

// Identifies a run to the session. The id tells whether the run still holds the session, the
// generation whether the history is still its own. Copies of a stop_source share one stop state,
// so a stop requested through any copy reaches the run.
struct AgentSession::Run
{
    uint64_t id = 0;
    uint64_t generation = 0; // the conversation the run writes into
    std::stop_source stop;   // the stop of the run's thread
};

// A snapshot taken under one lock, so its fields belong to the same moment and the request can be
// built from it without the lock.
struct AgentSession::StepSettings
{
    std::string systemPrompt;
    std::vector<MessageParam> history;
    std::set<std::string> excludedTools;
    bool useContextManagement = true;
};

AgentSession::AgentSession(std::shared_ptr<const AnthropicClient> client,
                           std::shared_ptr<ToolRegistry> registry, AgentConfiguration configuration,
                           std::string systemPrompt, std::shared_ptr<ToolApprover> approver,
                           std::set<std::string> autoApprove, std::set<std::string> excludedTools,
                           ContextProvider contextProvider)
    : m_client(std::move(client)), m_registry(std::move(registry)),
      m_configuration(std::move(configuration)), m_systemPrompt(std::move(systemPrompt)),
      m_approver(std::move(approver)), m_autoApprove(std::move(autoApprove)),
      m_excludedTools(std::move(excludedTools)), m_contextProvider(std::move(contextProvider))
{}

// m_threads, the last member, stops every run and joins its thread before the rest goes.
AgentSession::~AgentSession() = default;

// Returns a copy, as the other getters do, because a reference would be read after the lock is
// gone.
AgentConfiguration AgentSession::configuration() const
{
    MutexLock lock(m_mutex);
    return m_configuration;
}

void AgentSession::setConfiguration(AgentConfiguration configuration)
{
    MutexLock lock(m_mutex);
    m_configuration = std::move(configuration);
}

std::string AgentSession::systemPrompt() const
{
    MutexLock lock(m_mutex);
    return m_systemPrompt;
}

void AgentSession::setSystemPrompt(std::string systemPrompt)
{
    MutexLock lock(m_mutex);
    m_systemPrompt = std::move(systemPrompt);
}

std::shared_ptr<ToolApprover> AgentSession::approver() const
{
    MutexLock lock(m_mutex);
    return m_approver;
}

// A turn already running tools has its own shared_ptr copy, so the replaced approver stays alive
// until that turn is done with it.
void AgentSession::setApprover(std::shared_ptr<ToolApprover> approver)
{
    MutexLock lock(m_mutex);
    m_approver = std::move(approver);
}

std::set<std::string> AgentSession::autoApprove() const
{
    MutexLock lock(m_mutex);
    return m_autoApprove;
}

void AgentSession::setAutoApprove(std::set<std::string> names)
{
    MutexLock lock(m_mutex);
    m_autoApprove = std::move(names);
}

std::set<std::string> AgentSession::excludedTools() const
{
    MutexLock lock(m_mutex);
    return m_excludedTools;
}

void AgentSession::setExcludedTools(std::set<std::string> names)
{
    MutexLock lock(m_mutex);
    m_excludedTools = std::move(names);
}

// The copy lets loop() call the provider without holding the lock, even if another one is set
// meanwhile.
AgentSession::ContextProvider AgentSession::contextProvider() const
{
    MutexLock lock(m_mutex);
    return m_contextProvider;
}

void AgentSession::setContextProvider(ContextProvider provider)
{
    MutexLock lock(m_mutex);
    m_contextProvider = std::move(provider);
}

bool AgentSession::useContextManagement() const
{
    MutexLock lock(m_mutex);
    return m_useContextManagement;
}

void AgentSession::setUseContextManagement(bool use)
{
    MutexLock lock(m_mutex);
    m_useContextManagement = use;
}

std::vector<MessageParam> AgentSession::history() const
{
    MutexLock lock(m_mutex);
    return m_history;
}

Usage AgentSession::totalUsage() const
{
    MutexLock lock(m_mutex);
    return m_totalUsage;
}

// Already false when a reader sees `finished`, since execute() lets go first. Also false right
// after reset(), though the old run's thread may still be winding down.
bool AgentSession::isRunning() const
{
    MutexLock lock(m_mutex);
    return m_running.has_value();
}

std::optional<std::stop_source> AgentSession::runningStopLocked() const
{
    // m_runningStop keeps the source of the last run after that run has ended, so m_running
    // decides whether it means anything.
    if (!m_running)
        return std::nullopt;
    return m_runningStop;
}

void AgentSession::reset()
{
    std::optional<std::stop_source> stop;
    {
        MutexLock lock(m_mutex);
        stop = runningStopLocked();
        // Frees the session at once, so a new run may start while the old thread is still ending.
        // The raised generation keeps the two apart: a run started in generation 0 finds 1, its
        // writes are dropped and its next step throws Cancelled.
        m_running.reset();
        ++m_generation;
        m_history.clear();
        m_totalUsage = Usage{};
    }
    // Outside the lock: a stop runs the callbacks of whatever the run waits on.
    if (stop)
        stop->request_stop();
}

// Unlike reset(), this leaves m_running set: the session stays busy until execute() has closed the
// history and let go.
void AgentSession::cancel()
{
    std::optional<std::stop_source> stop;
    {
        MutexLock lock(m_mutex);
        stop = runningStopLocked();
    }
    // Requested after the lock is released, for the same reason as in reset().
    if (stop)
        stop->request_stop();
}

Channel<AgentEvent> AgentSession::run(const std::string &prompt,
                                      const std::vector<ToolResultContent> &images,
                                      const ToolContext &context)
{
    std::vector<ContentBlock> blocks;
    blocks.reserve(images.size() + 1);
    for (const ToolResultContent &item : images)
        blocks.push_back(asContentBlock(item));
    blocks.push_back(ContentBlock::text(prompt));
    return send(std::move(blocks), context);
}

// Checking for a held run, numbering the new one and claiming the session happen under one lock,
// so two callers cannot both start. The channel is returned either way, and a refused caller reads
// its answer from it like any other stream.
Channel<AgentEvent> AgentSession::send(std::vector<ContentBlock> blocks, const ToolContext &context)
{
    Channel<AgentEvent> channel;
    ChannelSender<AgentEvent> events = channel.sender();
    bool refused = false;
    {
        MutexLock lock(m_mutex);
        if (m_running) {
            refused = true;
        } else {
            // The generation is read under the lock that found the session free, so no reset() can
            // fall between the check and the start.
            Run run{m_nextRunID++, m_generation, std::stop_source()};
            // A reader that stops reading stops its own run, never a later one.
            events.onTermination([stop = run.stop](ChannelTermination why) mutable {
                if (why == ChannelTermination::cancelled)
                    stop.request_stop();
            });
            // The thread waits for this lock before it touches any state, so it finds the run
            // held.
            m_threads.start(
                [this, run, blocks = std::move(blocks), context, events](std::stop_token) mutable {
                    // The closure owns copies of all it needs besides the session. Its own token
                    // goes unused because run.stop is handed over as the thread's stop and reaches
                    // execute() inside run.
                    execute(run, std::move(blocks), context, events);
                },
                run.stop);
            // Set after start(): if starting the thread throws, the session is not left held by a
            // run that never began.
            m_running = run.id;
            m_runningStop = run.stop;
        }
    }

    // Pushed once the lock is released. The run in progress is not touched.
    if (refused) {
        channel.push(AgentEvent::error(kStillWorking));
        channel.push(AgentEvent::finished({}));
        channel.finish();
    }
    return channel;
}

// Gives every run the same ending, whether loop() returns or throws: the history closed if needed,
// the session released, `finished` sent, the channel ended.
void AgentSession::execute(const Run &run, std::vector<ContentBlock> blocks, ToolContext context,
                           ChannelSender<AgentEvent> events)
{
    {
        // The caller's own stop token stops the run too.
        std::stop_callback relay(context.stop,
                                 [stop = run.stop]() mutable { stop.request_stop(); });
        // Must come after the relay, which is registered on the caller's token. From here on the
        // provider, the client and the tools watch one token that covers the caller's stop,
        // cancel(), reset() and a dropped reader.
        context.stop = run.stop.get_token();

        // Declared outside the try, so text from an earlier turn still goes out with `finished`
        // when a later turn fails.
        std::string finalText;
        try {
            loop(run, std::move(blocks), context, events, finalText);
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            std::string description;
            // Once a stop was requested, whatever exception follows counts as a cancellation: a
            // connection that breaks because of the stop is not reported as an error.
            bool cancelled = context.stop.stop_requested();
            try {
                // Thrown again only to sort it by type; a Cancelled counts as a cancellation even
                // without a stop request, as after a reset().
                std::rethrow_exception(failure);
            } catch (const Cancelled &) {
                cancelled = true;
            } catch (const MessageAccumulator::StreamError &error) {
                description =
                    AnthropicError::stream(error.type + ": " + error.message).description();
            } catch (...) {
                description = describeCurrentException("Unknown error");
            }
            if (cancelled) {
                closeDanglingToolUses(run, kCancelledToolResult);
            } else {
                closeDanglingToolUses(run, kInterruptedToolResult);
                events.push(AgentEvent::error(description));
            }
        }

        // The run lets go of the session before `finished` goes out: a reader that starts the
        // next run as soon as it reads `finished` must find the session free.
        {
            MutexLock lock(m_mutex);
            // The id is compared because reset() may have let a newer run in: if run 1 ends late
            // while run 2 is held, 2 differs from 1 and the claim stays.
            if (m_running == run.id)
                m_running.reset();
        }
        events.push(AgentEvent::finished(finalText));
    }
    // Comes after the inner block, whose end removes the relay, so the caller's token no longer
    // reaches this run once the stream is finished.
    events.finish();
}

// Returning ends the run normally, even after an error event for a limit; throwing leaves the
// closing to execute(). finalText is filled in as turns complete, so it holds the latest text on
// either path.
void AgentSession::loop(const Run &run, std::vector<ContentBlock> blocks,
                        const ToolContext &context, const ChannelSender<AgentEvent> &events,
                        std::string &finalText)
{
    const std::stop_token stop = context.stop;
    const auto checkCancelled = [&stop] {
        if (stop.stop_requested())
            throw Cancelled();
    };

    if (ContextProvider provider = contextProvider()) {
        std::string text;
        try {
            text = provider(stop);
        } catch (...) {
            // No context is no reason to lose the prompt; a stop is noticed at the first step.
            text.clear();
        }
        // Put into the same user message as the prompt and ahead of it, so the user's own words
        // come last.
        if (!text.empty())
            blocks.insert(blocks.begin(), ContentBlock::text(std::move(text)));
    }
    // Done before the limit check below, so the prompt stays in the history even if no request is
    // made.
    appendUser(run, std::move(blocks));

    const AgentConfiguration configuration = this->configuration();
    // What the loop guard remembers from turn to turn. It lives as long as this run, so the next
    // prompt starts afresh.
    std::map<std::string, int64_t> repeated;
    int64_t failingTurns = 0;
    int64_t steps = 0;
    int64_t pauses = 0;

    // The limit is otherwise tested only after a reply, so without this check a limit of 0 would
    // still allow one request.
    if (configuration.maxIterations < 1) {
        events.push(AgentEvent::error(stepLimitMessage(configuration.maxIterations)));
        return;
    }

    while (true) {
        checkCancelled();
        // Read afresh each time: the history has grown since the last step, and a tool excluded
        // meanwhile drops out of the next request.
        StepSettings settings = stepSettings(run);

        MessagesRequest request;
        request.model = configuration.model;
        request.maxTokens = configuration.maxTokens;
        request.system = std::move(settings.systemPrompt);
        request.messages = std::move(settings.history);
        request.tools = m_registry->definitions(configuration.model, configuration.enableWebSearch,
                                                settings.excludedTools);
        request.effort = configuration.effort;
        request.useFallbacks = true;
        request.stream = true;
        if (!request.tools.empty() && settings.useContextManagement)
            request.contextManagement = MessagesRequest::defaultContextManagement();

        MessageEventStream stream = m_client->streamEvents(request, stop);
        MessageAccumulator accumulator;
        // The accumulator gathers the complete reply while the deltas are passed on as they
        // arrive. The loop ends when next() returns nothing.
        while (std::optional<std::vector<StreamDelta>> deltas = stream.next(accumulator, stop)) {
            checkCancelled();
            for (const StreamDelta &delta : *deltas) {
                switch (delta.kind) {
                case StreamDelta::Kind::text:
                    events.push(AgentEvent::textDelta(delta.piece));
                    break;
                case StreamDelta::Kind::thinking:
                    events.push(AgentEvent::thinkingSummary(delta.piece));
                    break;
                case StreamDelta::Kind::blockCompleted:
                    // Reported when the block is complete, because its input arrives in pieces and
                    // the query is whole only then.
                    if (std::optional<std::string> query = webSearchQuery(delta.block))
                        events.push(AgentEvent::webSearch(*query));
                    break;
                }
            }
        }
        // If a stop ends the stream without an exception, this keeps a half-read reply out of the
        // history and the usage.
        checkCancelled();

        const AssembledMessage reply = accumulator.message();
        addUsage(run, reply.usage);
        // A reply without a stop reason is treated as a normal end.
        const std::string stopReason = reply.stopReason.value_or("end_turn");

        if (stopReason == "refusal") {
            // The refused content itself is dropped. The fixed reply keeps an assistant message
            // after the prompt, so the next prompt opens a new user message instead of being
            // merged into the refused one.
            appendAssistant(run, {ContentBlock::text(kRefusalReply)});
            events.push(AgentEvent::turnCompleted(stopReason, reply.usage));
            events.push(AgentEvent::refusal(reply.refusalExplanation.value_or(kDefaultRefusal)));
            finalText = kRefusalReply;
            return;
        }

        std::vector<ContentBlock> content = reply.content;
        // Even a reply without content needs an assistant message, or the next user blocks would
        // be merged into the message before it.
        if (content.empty())
            content.push_back(ContentBlock::text(""));
        appendAssistant(run, content);
        events.push(AgentEvent::turnCompleted(stopReason, reply.usage));

        std::string joined;
        std::vector<ToolCall> calls;
        for (const ContentBlock &block : reply.content) {
            if (std::optional<std::string> text = block.textValue())
                joined += *text;
            else if (const auto *use = block.as<ContentBlock::ToolUse>())
                calls.push_back(ToolCall{use->id, use->name, use->input, use->toolset});
        }
        // Only a turn with visible text replaces the final text. If one turn says "Let me check."
        // and calls a tool, and the next turn is blank, "Let me check." remains the answer.
        if (!isBlank(joined))
            finalText = joined;

        if (stopReason == "tool_use") {
            ToolEnvironment environment{m_registry, nullptr, {}, {}, reply.invalidToolInputIDs,
                                        context,    events};
            {
                // The approver and the name sets are copied together here, so one turn sees one
                // consistent set and the tools run without the lock.
                MutexLock lock(m_mutex);
                environment.approver = m_approver;
                environment.autoApprove = m_autoApprove;
                environment.excluded = m_excludedTools;
            }
            std::vector<ContentBlock> results = runTools(calls, environment);
            // Stored before the stop, guard and limit checks, so whichever of them ends the run,
            // the tool calls already have their results in the history.
            appendUser(run, results);
            // A stop during the tools ends the run as cancelled: the results of calls it cut
            // short are not failures for the loop guard to count.
            checkCancelled();
            if (std::optional<std::string> message =
                    loopGuard(calls, results, repeated, failingTurns)) {
                events.push(AgentEvent::error(*message));
                return;
            }
            // steps counts the turns already continued from. With a limit of 2, the first tool
            // turn finds 0 + 1 < 2 and goes on; the second finds 1 + 1 < 2 false and stops, after
            // two requests in all.
            if (steps + 1 < configuration.maxIterations) {
                ++steps;
                continue;
            }
            events.push(AgentEvent::error(stepLimitMessage(configuration.maxIterations)));
            return;
        }
        // Nothing is appended here: the next request ends with the paused assistant reply, and the
        // model carries on from it.
        if (stopReason == "pause_turn") {
            // Pauses are counted over the whole run and tool turns in between do not clear the
            // count. Five continuations pass; a sixth pause finds the count at 5 and ends the run.
            if (pauses == maxPauseContinuations) {
                events.push(AgentEvent::error(kTooManyPauses));
                return;
            }
            if (steps + 1 < configuration.maxIterations) {
                ++pauses;
                ++steps;
                continue;
            }
            events.push(AgentEvent::error(stepLimitMessage(configuration.maxIterations)));
            return;
        }
        if (stopReason == "max_tokens") {
            // The calls are not run, since the reply was cut off. Each still gets an error result,
            // because the API rejects a history in which a tool use has no matching result.
            if (!calls.empty()) {
                std::vector<ContentBlock> results;
                for (const ToolCall &call : calls)
                    results.push_back(ContentBlock::toolResult(
                        call.id, {ToolResultContent::makeText(kCutOffToolResult)}, true,
                        call.toolset));
                appendUser(run, std::move(results));
            }
            events.push(AgentEvent::error(kLengthLimit));
            return;
        }
        // Any other stop reason, such as "end_turn", ends the run with the final text gathered so
        // far.
        return;
    }
}

AgentSession::StepSettings AgentSession::stepSettings(const Run &run) const
{
    MutexLock lock(m_mutex);
    // A run from before a reset() ends here rather than sending the new conversation's history to
    // the model.
    if (run.generation != m_generation)
        throw Cancelled();
    return StepSettings{m_systemPrompt, m_history, m_excludedTools, m_useContextManagement};
}

// Keeps user messages from standing side by side. If the last message holds tool results when a
// run ends, the next prompt is added behind them in that message; the results stay first, as the
// API expects.
void AgentSession::appendUserLocked(std::vector<ContentBlock> blocks)
{
    if (m_history.empty() || m_history.back().role == Role::assistant) {
        m_history.push_back(MessageParam{Role::user, std::move(blocks)});
        return;
    }
    std::vector<ContentBlock> &content = m_history.back().content;
    content.insert(content.end(), std::make_move_iterator(blocks.begin()),
                   std::make_move_iterator(blocks.end()));
}

void AgentSession::appendUser(const Run &run, std::vector<ContentBlock> blocks)
{
    MutexLock lock(m_mutex);
    // Compared and written under one lock, so a reset() cannot slip in between and receive blocks
    // from the old conversation.
    if (run.generation == m_generation)
        appendUserLocked(std::move(blocks));
}

// Never merges, unlike appendUser(): after a pause, two assistant messages may follow each other.
void AgentSession::appendAssistant(const Run &run, std::vector<ContentBlock> blocks)
{
    MutexLock lock(m_mutex);
    if (run.generation == m_generation)
        m_history.push_back(MessageParam{Role::assistant, std::move(blocks)});
}

void AgentSession::addUsage(const Run &run, const Usage &usage)
{
    MutexLock lock(m_mutex);
    if (run.generation == m_generation)
        m_totalUsage += usage;
}

// Answers the tool calls of an interrupted turn with error results, so the next prompt can be
// sent. If the last message is the user's, either the results are already stored or no reply had
// come, and there is nothing to close.
void AgentSession::closeDanglingToolUses(const Run &run, const std::string &reason)
{
    MutexLock lock(m_mutex);
    if (run.generation != m_generation || m_history.empty() ||
        m_history.back().role != Role::assistant)
        return;
    std::vector<ContentBlock> results;
    for (const ContentBlock &block : m_history.back().content)
        if (const auto *use = block.as<ContentBlock::ToolUse>())
            results.push_back(ContentBlock::toolResult(
                use->id, {ToolResultContent::makeText(reason)}, true, use->toolset));
    // A last reply without tool calls gets no empty user message.
    if (!results.empty())
        m_history.push_back(MessageParam{Role::user, std::move(results)});
}

} // namespace ondrix
