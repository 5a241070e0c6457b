#pragma once
// Something that turns a prompt into a stream of agent events and can be cancelled (an agent
// session). Implementations must be safe to call from any thread; shared as std::shared_ptr.

#include "OndrixCore/Agent/AgentEvent.h"
#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Foundation/Channel.h"
#include "OndrixCore/Values/ToolOutput.h"

#include <string>
#include <vector>

namespace ondrix {

class AgentRunning
{
public:
    virtual ~AgentRunning() = default;

    // Starts a run and returns at once; the channel ends after its `finished` event.
    // `images` are attachments sent with the prompt.
    virtual Channel<AgentEvent> run(const std::string &prompt,
                                    const std::vector<ToolResultContent> &images,
                                    const ToolContext &context) = 0;
    // Stops the run in progress, if any. May block until the run has noticed.
    virtual void cancel() = 0;
};

} // namespace ondrix
