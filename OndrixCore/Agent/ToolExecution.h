#pragma once
// Running the tool calls of one model turn: the checks before each call (input, exclusion,
// lookup, approval, cancellation), plain calls concurrently or, once a toolset is involved,
// the whole turn strictly in order, progress events, and the loop guard that stops a run going
// in circles. Nothing here throws: every failure becomes an error result for the model.
//
// A ToolEnvironment is a value built once per turn; its calls may run on several threads at
// once (each call only reads it).

#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/AgentToolset.h"
#include "OndrixCore/Agent/ToolApprover.h"
#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "OndrixCore/Anthropic/ContentBlock.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrix {

// One tool call of a model reply, from its tool-use block.
struct ToolCall
{
    std::string id;
    std::string name;
    JSONValue input;
    std::optional<std::string> toolset; // the toolset the model named with the call

    friend bool operator==(const ToolCall &, const ToolCall &) = default;
};

// What every call of one turn needs. Changes to the session's approver or name sets during a
// turn apply from the next turn.
struct ToolEnvironment
{
    std::shared_ptr<ToolRegistry> registry;
    std::shared_ptr<ToolApprover> approver; // no approver declines every call that needs one
    std::set<std::string> autoApprove;      // tool and toolset names that run without asking
    std::set<std::string> excluded;         // tool and toolset names refused in this context
    std::set<std::string> invalid;          // ids of calls whose input was not valid JSON
    ToolContext context;                    // the run's; context.stop is the run's stop token
    ChannelSender<AgentEvent> events;       // where toolStarted and toolFinished go

    // Runs one plain call through its checks and gives its tool result; emits its
    // toolFinished (not its toolStarted). Blocks while the approver asks and the tool runs.
    ContentBlock runTool(const ToolCall &call) const;

    // Runs one member action of `toolset` and gives its output, empty content left empty;
    // emits its toolFinished. Does not check for cancellation itself.
    ToolOutput runToolsetMember(const ToolCall &call, AgentToolset &toolset) const;

    // The one-line summary of an output: texts, and "[image]" for images, joined with single
    // spaces, cut to 300 characters.
    static std::string summary(const std::vector<ToolResultContent> &content);

private:
    enum class Verdict { approved, declined, cancelled };

    // What the approver says about the call. A stop requested before or while it asks is
    // `cancelled` whatever the answer, so a cancelled run never acts on a late answer and the
    // model is not told that the user declined what the user only stopped.
    // `tool`, when given, adds its approval note to the question.
    Verdict ask(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                const AgentTool *tool = nullptr) const;
};

// Runs the calls of one turn and gives exactly one tool result per call, in call order.
// Without toolset calls up to 8 calls run at the same time, on this thread and helpers, and the
// others wait for one of them to end; each call's toolStarted goes out as it starts (in call
// order), its toolFinished as it ends (in completion order). With any toolset call the whole
// turn runs in order, a failed member action stopping the members after it, and a successful
// turn of members gets a fresh screenshot appended to the last member's result. Blocks until
// every call is done.
std::vector<ContentBlock> runTools(const std::vector<ToolCall> &calls,
                                   const ToolEnvironment &environment);

// The run's loop guard, called after each tool turn's results are stored. Updates `repeated`
// (failures in a row per name and input) and `failingTurns` (turns in a row where every call
// failed) and gives the message to stop the run with, or nullopt to go on.
std::optional<std::string> loopGuard(const std::vector<ToolCall> &calls,
                                     const std::vector<ContentBlock> &results,
                                     std::map<std::string, int64_t> &repeated,
                                     int64_t &failingTurns);

} // namespace ondrix
