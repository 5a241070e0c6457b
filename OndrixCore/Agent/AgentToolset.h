#pragma once
// A tool with member actions (the computer-control toolset), offered to the model under one
// definition. Implementations must be safe to call from any thread; shared as std::shared_ptr.

#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <optional>
#include <set>
#include <string>

namespace ondrix {

class AgentToolset
{
public:
    virtual ~AgentToolset() = default;

    // The name under which the toolset is registered, approved, auto-approved and excluded.
    virtual std::string toolsetName() const = 0;
    // The definition object sent to the model for the whole toolset.
    virtual JSONValue wireDefinition() const = 0;
    // The names of its member actions.
    virtual std::set<std::string> memberNames() const = 0;
    // The members that run without approval.
    virtual std::set<std::string> readOnlyMembers() const = 0;
    // The risk reported to the approver for any member.
    virtual ToolRisk risk() const = 0;
    // Performs one member action. Blocks; honours context.stop; may throw.
    virtual ToolOutput run(const std::string &member, const JSONValue &input,
                           const ToolContext &context) = 0;
    // A fresh screenshot to attach after a turn of member actions, or nullopt. Blocks.
    virtual std::optional<ToolResultContent> trailingScreenshot() = 0;
};

} // namespace ondrix
