#pragma once
// One tool the model can call. Implementations must be safe to call from any thread; they are
// shared as std::shared_ptr<AgentTool>.

#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <optional>
#include <string>

namespace ondrix {

class AgentTool
{
public:
    virtual ~AgentTool() = default;

    // The snake-case name the model uses; unique in the registry.
    virtual std::string name() const = 0;
    // What the model reads about the tool.
    virtual std::string description() const = 0;
    // JSON Schema object of the input.
    virtual JSONValue inputSchema() const = 0;
    // The tool's risk in general.
    virtual ToolRisk risk() const = 0;
    // The risk of this particular call; the session asks this, not risk().
    virtual ToolRisk riskFor(const JSONValue &input) const
    {
        (void)input;
        return risk();
    }
    // A line the approver shows with the question about this call (why it asks, where that
    // is not its risk alone); nullopt for none. Asked only for calls that need approval.
    virtual std::optional<std::string> approvalNote(const JSONValue &input) const
    {
        (void)input;
        return std::nullopt;
    }
    // A ready-made definition object to send instead of the one built from name, description
    // and schema; nullopt for the built one.
    virtual std::optional<JSONValue> wireDefinition() const { return std::nullopt; }
    // Performs the call. Blocks; honours context.stop. May throw: the session turns a thrown
    // error into an error result, never into a failure of the run.
    virtual ToolOutput run(const JSONValue &input, const ToolContext &context) = 0;
};

} // namespace ondrix
