/*
 * Turns the tool calls of one model reply into results, refusing, running or skipping each one,
 * and judges afterwards whether the run is stuck. runTools looks up which calls belong to a
 * toolset: with none, the calls go through a shared queue to several threads, otherwise a plain
 * loop takes them one by one. Before a call runs it is checked, and the approver is asked when it
 * is neither read-only nor approved in advance. Refusals and failures travel as error results, and
 * those error marks are what loopGuard counts from turn to turn.
 */
#include "OndrixCore/Agent/ToolExecution.h"

#include "OndrixCore/Agent/ToolLabels.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace ondrix {

namespace {

constexpr size_t kSummaryLength = 300;
// The most plain calls of one turn that run at the same time; the others wait for a free one.
constexpr size_t kMostCallsAtOnce = 8;
constexpr int64_t kRepeatedFailureLimit = 3;
constexpr int64_t kFailingTurnLimit = 6;

const std::string kInvalidInput =
    "The tool input was not valid JSON. Please retry with valid JSON arguments.";
const std::string kDeclined = "The user declined this action.";
const std::string kCancelled = "Cancelled by user.";
const std::string kNoOutput = "(no output)";
const std::string kInvalidActionInput = "The action input was not valid JSON.";
const std::string kComputerExcluded = "Controlling the computer isn't available in this context.";
const std::string kComputerDeclined = "The user declined to let Ondrix control the computer.";
const std::string kNotExecuted = "Not executed: an earlier computer action in this turn failed.";
const std::string kMemberNoOutput = "OK";

std::vector<ToolResultContent> textContent(const std::string &text)
{
    return {ToolResultContent::makeText(text)};
}

// Plain calls of a turn, at most kMostCallsAtOnce at a time; results by index, so call order.
// The calling thread works through the calls too, so a turn of one call runs on it alone.
std::vector<ContentBlock> runConcurrently(const std::vector<ToolCall> &calls,
                                          const ToolEnvironment &environment)
{
    // Sized before any thread starts: each worker then writes only the elements whose index it
    // took, so results needs no lock and its elements never move.
    std::vector<ContentBlock> results(calls.size());
    struct Queue
    {
        Mutex mutex;
        // The first call no worker has taken yet.
        size_t next ONDRIX_GUARDED_BY(mutex) = 0;
    } queue;
    // Takes the next call and announces it, both under the lock, so calls start and are
    // announced in call order. Pushing never blocks and calls nothing.
    const auto take = [&]() -> std::optional<size_t> {
        MutexLock lock(queue.mutex);
        if (queue.next == calls.size())
            return std::nullopt;
        const ToolCall &call = calls[queue.next];
        environment.events.push(AgentEvent::toolStarted(call.id, call.name, call.input));
        return queue.next++;
    };
    const auto work = [&] {
        // The condition tests whether there is an index, not its value, so index 0 runs like the
        // others.
        while (const std::optional<size_t> index = take())
            results[*index] = environment.runTool(calls[*index]);
    };
    {
        // Lives in a scope of its own, inside that of results and queue: the helpers use both by
        // reference and must be joined before results is returned.
        std::vector<std::jthread> helpers;
        // The calling thread counts as one worker, hence the loop from 1: 3 calls give 2 helpers,
        // and 20 calls give 7 helpers with 12 calls waiting at first.
        const size_t helperCount = std::min(calls.size(), kMostCallsAtOnce);
        for (size_t i = 1; i < helperCount; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error &) {
                break; // no more threads to be had: the calls still all run, fewer at once
            }
        }
        work();
        // Leaving the scope joins every helper.
    }
    return results;
}

// A turn that involves a toolset: one call at a time, in the order the model gave them, so
// pointer and keyboard actions happen in that order and a failed action stops those after it.
std::vector<ContentBlock>
runInOrder(const std::vector<ToolCall> &calls,
           const std::map<size_t, std::shared_ptr<AgentToolset>> &toolsets,
           const ToolEnvironment &environment)
{
    std::vector<ContentBlock> results;
    results.reserve(calls.size());
    bool anyMemberRan = false;
    bool memberFailed = false;
    std::string lastMember;
    size_t lastMemberPosition = 0;
    std::shared_ptr<AgentToolset> lastToolset;

    for (size_t index = 0; index < calls.size(); ++index) {
        const ToolCall &call = calls[index];
        // Sent even for a member that is then skipped; the skip sends its own toolFinished, so
        // starts and finishes stay paired.
        environment.events.push(AgentEvent::toolStarted(call.id, call.name, call.input));
        auto owner = toolsets.find(index);
        // A plain call runs even after a failed member, and runTool looks at the stop token
        // itself. When a member fails and a plain call and another member follow, the plain call
        // runs and the second member gets kNotExecuted.
        if (owner == toolsets.end()) {
            results.push_back(environment.runTool(call));
            continue;
        }
        const std::shared_ptr<AgentToolset> &toolset = owner->second;
        const std::string toolsetField = call.toolset ? *call.toolset : toolset->toolsetName();
        const bool cancelled = environment.context.stop.stop_requested();
        if (memberFailed || cancelled) {
            const std::string &message = cancelled ? kCancelled : kNotExecuted;
            environment.events.push(AgentEvent::toolFinished(call.id, call.name, true, message));
            results.push_back(
                ContentBlock::toolResult(call.id, textContent(message), true, toolsetField));
            continue;
        }
        ToolOutput output = environment.runToolsetMember(call, *toolset);
        // Filled in after runToolsetMember has sent its event, so the event's summary is empty
        // where the model reads "OK".
        if (output.content.empty())
            output.content = textContent(kMemberNoOutput);
        anyMemberRan = true;
        lastMember = call.name;
        lastMemberPosition = results.size();
        lastToolset = toolset;
        // Not reset within the turn. A declined, excluded or invalid call counts as a failure too,
        // since its output is an error.
        if (output.isError)
            memberFailed = true;
        results.push_back(ContentBlock::toolResult(call.id, std::move(output.content),
                                                   output.isError, toolsetField));
    }

    // Plain calls leave lastMember alone: when one follows the last member, the picture still
    // joins that member's result. None is added after a failure or when the last member was
    // screenshot or zoom.
    if (anyMemberRan && !memberFailed && lastMember != "screenshot" && lastMember != "zoom") {
        std::optional<ToolResultContent> screenshot;
        try {
            screenshot = lastToolset->trailingScreenshot();
        } catch (...) {
            // A screenshot that cannot be taken leaves the results as they are.
        }
        if (screenshot) {
            auto &result = std::get<ContentBlock::ToolResult>(results[lastMemberPosition].value);
            result.content.push_back(std::move(*screenshot));
        }
    }
    return results;
}

} // namespace

ToolEnvironment::Verdict ToolEnvironment::ask(const std::string &toolName, const JSONValue &input,
                                              ToolRisk risk, const AgentTool *tool) const
{
    // Comes before the approver check, so a stopped run reads as cancelled even when there is no
    // approver.
    if (context.stop.stop_requested())
        return Verdict::cancelled;
    if (!approver)
        return Verdict::declined;
    bool answer = false;
    try {
        // A copy, because other calls of the turn may be reading context on their threads, and the
        // note belongs to this question alone.
        ToolContext asking = context;
        if (tool)
            asking.approvalNote = tool->approvalNote(input);
        answer = approver->approve(toolName, input, risk, asking);
    } catch (...) {
        answer = false; // an approver that fails has not said yes
    }
    // An approver stops waiting with "no" once the run is stopped: that is no decision.
    if (context.stop.stop_requested())
        return Verdict::cancelled;
    return answer ? Verdict::approved : Verdict::declined;
}

ContentBlock ToolEnvironment::runTool(const ToolCall &call) const
{
    ToolOutput output;
    // Starts as an error so that each refusal below only has to set its text; a run replaces the
    // whole output.
    output.isError = true;
    std::shared_ptr<AgentTool> tool;
    if (invalid.count(call.id)) {
        output.content = textContent(kInvalidInput);
    } else if (excluded.count(call.name)) {
        output.content = textContent("Tool " + call.name + " is not available in this context.");
    } else if (!(tool = registry ? registry->tool(call.name) : nullptr)) {
        output.content = textContent("Unknown tool: " + call.name + ".");
    } else {
        ToolRisk risk = ToolRisk::irreversible;
        try {
            risk = tool->riskFor(call.input);
        } catch (...) {
            // A tool that cannot judge its call is treated as the riskiest kind.
        }
        // Read-only and pre-approved calls skip ask and with it its stop checks, which is why the
        // stop token is read again below before the tool runs.
        const Verdict verdict = risk == ToolRisk::readOnly || autoApprove.count(call.name)
                                    ? Verdict::approved
                                    : ask(call.name, call.input, risk, tool.get());
        if (verdict == Verdict::declined) {
            output.content = textContent(kDeclined);
        } else if (verdict == Verdict::cancelled || context.stop.stop_requested()) {
            output.content = textContent(kCancelled);
        } else {
            // approvedRisk is also set for calls that needed no question, so the tool finds the
            // judged risk there either way.
            ToolContext approved = context;
            approved.approvedRisk = risk;
            try {
                output = tool->run(call.input, approved);
            } catch (...) {
                output = ToolOutput::text(
                    "Tool failed: " + describeCurrentException("unknown error"), true);
            }
        }
    }

    // Goes out before the placeholder is put in: a tool with no output gives an empty summary here
    // and "(no output)" to the model.
    events.push(
        AgentEvent::toolFinished(call.id, call.name, output.isError, summary(output.content)));
    if (output.content.empty())
        output.content = textContent(kNoOutput);
    return ContentBlock::toolResult(call.id, std::move(output.content), output.isError,
                                    call.toolset);
}

ToolOutput ToolEnvironment::runToolsetMember(const ToolCall &call, AgentToolset &toolset) const
{
    const std::string toolsetName = toolset.toolsetName();
    ToolOutput output;
    output.isError = true;
    if (invalid.count(call.id)) {
        output.content = textContent(kInvalidActionInput);
    } else if (excluded.count(toolsetName)) {
        output.content = textContent(kComputerExcluded);
    } else {
        Verdict verdict = Verdict::approved;
        // Exclusion and advance approval go by the toolset's name, read-only by the member's, so
        // one auto-approved toolset lets all its members run unasked.
        if (!toolset.readOnlyMembers().count(call.name) && !autoApprove.count(toolsetName)) {
            // The question is asked under the toolset's name, so the member's name has to go into
            // the input that is shown, as "action".
            const JSONValue shown =
                JSONValue::object({{"action", call.name}, {"input", call.input}});
            verdict = ask(toolsetName, shown, toolset.risk());
        }
        if (verdict == Verdict::declined) {
            output.content = textContent(kComputerDeclined);
        } else if (verdict == Verdict::cancelled) {
            output.content = textContent(kCancelled);
        } else {
            try {
                output = toolset.run(call.name, call.input, context);
            } catch (...) {
                output = ToolOutput::text(
                    "Action failed: " + describeCurrentException("unknown error"), true);
            }
        }
    }
    events.push(
        AgentEvent::toolFinished(call.id, call.name, output.isError, summary(output.content)));
    return output;
}

// Text "a", an image and text "b" give "a [image] b"; the length limit applies to the joined
// string.
std::string ToolEnvironment::summary(const std::vector<ToolResultContent> &content)
{
    std::string joined;
    for (size_t index = 0; index < content.size(); ++index) {
        if (index > 0)
            joined += ' ';
        const ToolResultContent &item = content[index];
        joined += item.kind == ToolResultContent::Kind::image ? std::string("[image]") : item.text;
    }
    return graphemePrefix(joined, kSummaryLength);
}

std::vector<ContentBlock> runTools(const std::vector<ToolCall> &calls,
                                   const ToolEnvironment &environment)
{
    std::map<size_t, std::shared_ptr<AgentToolset>> toolsets;
    if (environment.registry) {
        for (size_t index = 0; index < calls.size(); ++index) {
            if (auto toolset =
                    environment.registry->toolset(calls[index].name, calls[index].toolset))
                toolsets.emplace(index, std::move(toolset));
        }
    }
    // One toolset call is enough to order the turn: five plain calls and one member run as six in
    // sequence. Without a registry the map stays empty and the calls go to runConcurrently.
    if (toolsets.empty())
        return runConcurrently(calls, environment);
    return runInOrder(calls, toolsets, environment);
}

std::optional<std::string> loopGuard(const std::vector<ToolCall> &calls,
                                     const std::vector<ContentBlock> &results,
                                     std::map<std::string, int64_t> &repeated,
                                     int64_t &failingTurns)
{
    std::map<std::string, bool> failed;
    for (const ContentBlock &block : results)
        if (const auto *result = block.as<ContentBlock::ToolResult>())
            failed[result->toolUseID] = result->isError;

    // Handled first, because allFailed below starts as true and a turn without calls would
    // otherwise count as a failing one.
    if (calls.empty()) {
        failingTurns = 0;
        return std::nullopt;
    }

    bool allFailed = true;
    for (const ToolCall &call : calls) {
        const std::string key = call.name + "|" + call.input.jsonString(false);
        auto outcome = failed.find(call.id);
        // A call whose id has no result is treated like a success.
        if (outcome != failed.end() && outcome->second) {
            // A new key starts at 0, so the third failure returns here. Three equal calls failing
            // within one turn reach the limit as well, while a success with the same name and
            // input starts the count afresh.
            if (++repeated[key] >= kRepeatedFailureLimit) {
                return "Stopped: " + lowercased(toolLabel(call.name)) + " failed " +
                       std::to_string(kRepeatedFailureLimit) +
                       " times in a row with the same input. Try rephrasing the request or a "
                       "more capable model.";
            }
        } else {
            repeated.erase(key);
            allFailed = false;
        }
    }

    if (!allFailed) {
        failingTurns = 0;
        return std::nullopt;
    }
    // Catches what the count per input misses: six turns that each fail with new input leave those
    // counts at 1 and stop here on the sixth.
    if (++failingTurns >= kFailingTurnLimit) {
        return "Stopped after " + std::to_string(kFailingTurnLimit) +
               " steps in a row where every action failed.";
    }
    return std::nullopt;
}

} // namespace ondrix
