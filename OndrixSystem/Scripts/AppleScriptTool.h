#pragma once
// The agent's script tool, "run_applescript": runs AppleScript or JavaScript for Automation
// through the system's script runner, fed on standard input, and turns the result into the reply
// the model reads. Each call's risk comes from the script classifier.
//
// The script runner exists only on macOS; elsewhere every run answers the process runner's
// "Couldn't run ..." text as an error. Thread-safe: the tool keeps no state, and any number of
// runs may proceed at once, each with its own runner process.

#include "OndrixCore/Agent/AgentTool.h"

#include <string>

namespace ondrix {

class AppleScriptTool final : public AgentTool
{
public:
    static constexpr const char *kDefaultRunner = "/usr/bin/osascript";
    // Seconds a script may run.
    static constexpr double kTimeout = 90;
    // The most characters of a result passed on to the model.
    static constexpr size_t kResultCap = 20000;

    // `runner` is the script runner's path (tests pass a fake).
    explicit AppleScriptTool(std::string runner = kDefaultRunner);

    std::string name() const override { return "run_applescript"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::sideEffect; }

    // The classifier's verdict on "script" (the empty text when it is missing or not text). A
    // JavaScript script is never read-only: it changes things by plain assignment, which no
    // word of the tables shows.
    ToolRisk riskFor(const JSONValue &input) const override;

    // Runs "script" in the language of "language" ("javascript" exactly, else AppleScript).
    // Every failure is an error-flagged reply. Blocks up to the time-out; throws Cancelled when
    // context.stop ends the run.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    const std::string m_runner;
};

} // namespace ondrix
