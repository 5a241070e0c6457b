#pragma once
// The agent's Shortcuts tool, "run_shortcut": lists the user's shortcuts, or runs one by name
// with an optional text input, through the system's Shortcuts runner. Input and output travel
// through two files in the temporary folder that never outlive the run.
//
// The Shortcuts runner exists only on macOS; elsewhere every call answers the process runner's
// "Couldn't run ..." text. Thread-safe: the tool keeps no state; each run owns its files (unique
// names) and its runner process, so runs may proceed in parallel.

#include "OndrixCore/Agent/AgentTool.h"

#include <string>

namespace ondrix {

class ShortcutsTool final : public AgentTool
{
public:
    static constexpr const char *kDefaultRunner = "/usr/bin/shortcuts";
    // Seconds a listing and a run may take.
    static constexpr double kListTimeout = 20;
    static constexpr double kRunTimeout = 120;
    // The most characters of a listing or of a shortcut's output passed on to the model.
    static constexpr size_t kOutputCap = 8000;

    // `runner` is the Shortcuts runner's path (tests pass a fake).
    explicit ShortcutsTool(std::string runner = kDefaultRunner);

    std::string name() const override { return "run_shortcut"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::sideEffect; }
    // readOnly only when "list" is true; a call without a name lists too, but is not judged by
    // that.
    ToolRisk riskFor(const JSONValue &input) const override;

    // Lists when "list" is true or "name" is missing or empty; otherwise runs "name". The input
    // file is private to the user (mode 0600). Blocks up to the time-out; throws Cancelled when
    // context.stop ends the run (the files are removed all the same).
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    ToolOutput list(const ToolContext &context) const;
    ToolOutput runShortcut(const std::string &name, const JSONValue &input,
                           const ToolContext &context) const;

    const std::string m_runner;
};

} // namespace ondrix
