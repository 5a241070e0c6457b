#pragma once
// The agent's app tool, "open_app": opens an app, brings it to the front, or opens a file,
// folder or URL in a given app or in its default app, through the open program; or lists the
// running apps. Opening counts as read-only, so calls run without approval; the open program
// refuses to open programs for that reason.
//
// Thread-safe: the tool keeps no state beyond what it was given; calls may run at once.

#include "OndrixCore/Agent/AgentTool.h"
#include "Platform/RunningApplications.h"

#include <memory>
#include <string>

namespace ondrix {

class OpenAppTool final : public AgentTool
{
public:
    // Seconds the open program may take.
    static constexpr double kTimeout = 30;

    // `running` lists the apps (null: none are listed); `openProgram` is the path of the open
    // program (tests pass a fake).
    explicit OpenAppTool(std::shared_ptr<RunningApplications> running,
                         std::string openProgram = defaultOpenProgram());

    // The `ondrix-open` beside the running executable when there is one, else the one of the
    // build.
    static std::string defaultOpenProgram();

    std::string name() const override { return "open_app"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }

    // Lists when "list_running" is true; otherwise opens "app" and/or "target" (blanks and tabs
    // trimmed, a target's leading "~" expanded). Every failure is an error-flagged reply.
    // Blocks up to the time-out; throws Cancelled when context.stop ends the run.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    ToolOutput listRunning() const;

    const std::shared_ptr<RunningApplications> m_running;
    const std::string m_openProgram;
};

} // namespace ondrix
