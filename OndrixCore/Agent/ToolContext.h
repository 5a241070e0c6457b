#pragma once
// The calling context of a run and of every tool call in it. A plain value.
//
// `stop` is the run's stop token: tools and the approver pass it to every wait, so cancelling a
// run reaches whatever it is blocked on.

#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Foundation/UUID.h"

#include <optional>
#include <stop_token>
#include <string>

namespace ondrix {

struct ToolContext
{
    std::optional<UUID> taskID; // the background task the run works for; none in the panel
    bool isBackground = false;
    std::stop_token stop;
    // For one tool call: the risk it was judged at and approved for, set by the agent as it
    // runs the call; absent where the caller judged nothing. A tool whose risk depends on state
    // that other calls may change meanwhile (the shell's folder) checks it again against this.
    std::optional<ToolRisk> approvedRisk = std::nullopt;
    // For one call the approver is asked about: what the tool adds to the question (why it
    // asks, AgentTool::approvalNote); absent when nothing.
    std::optional<std::string> approvalNote = std::nullopt;
};

} // namespace ondrix
