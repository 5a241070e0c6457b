#pragma once
// Decides whether a tool call may run. Implementations must be safe to call from any thread;
// shared as std::shared_ptr.

#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <string>

namespace ondrix {

class ToolApprover
{
public:
    virtual ~ToolApprover() = default;

    // True to let the call run. `toolName` is the name to approve under, `input` what to show.
    // Blocks as long as the user takes to answer; never throws. Once context.stop is
    // requested an implementation should stop waiting and answer false.
    virtual bool approve(const std::string &toolName, const JSONValue &input, ToolRisk risk,
                         const ToolContext &context) = 0;
};

// Answers every request with `allow`, whatever the tool, input, risk and context.
class AutoApprover final : public ToolApprover
{
public:
    explicit AutoApprover(bool allow) : allow(allow) {}

    bool approve(const std::string &, const JSONValue &, ToolRisk, const ToolContext &) override
    {
        return allow;
    }

    const bool allow;
};

} // namespace ondrix
