#pragma once
// The face the computer controller shows the model: one toolset named "computer" whose members
// are the actions the model may request (screenshots, zoom, clicks, drags, pointer moves,
// scrolling, typing, key presses, waits). It holds no state of its own beyond the controller;
// thread-safe, though the agent runtime runs its calls one after another.

#include "OndrixCore/Agent/AgentToolset.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/Computer/ComputerControlling.h"

#include <memory>

namespace ondrix {

class ComputerToolset final : public AgentToolset
{
public:
    // `sleep` serves the settling pause after each action and the "wait" member.
    explicit ComputerToolset(std::shared_ptr<ComputerControlling> controller,
                             SleepFunction sleep = realSleep());

    // "computer"
    std::string toolsetName() const override;
    // {"type": "computer_toolset_20260801"}: the whole definition the model receives.
    JSONValue wireDefinition() const override;
    // The 17 member names.
    std::set<std::string> memberNames() const override;
    // "screenshot", "zoom", "cursor_position", "wait"
    std::set<std::string> readOnlyMembers() const override;
    ToolRisk risk() const override;

    // Performs one member. Blocks for the action, then settles 0.25 s before replying "OK"
    // (screenshot, zoom and cursor_position reply at once). Throws the controller's errors and
    // ComputerError::badInput for missing input or an unknown member; Cancelled when context.stop
    // ends a wait inside an action (a stop during the settling pause still replies "OK").
    ToolOutput run(const std::string &member, const JSONValue &input,
                   const ToolContext &context) override;

    // A screenshot of the controlled display, or nullopt when none can be taken. Blocks.
    std::optional<ToolResultContent> trailingScreenshot() override;

private:
    ToolOutput settled(std::stop_token stop);

    const std::shared_ptr<ComputerControlling> m_controller;
    const SleepFunction m_sleep;
};

} // namespace ondrix
