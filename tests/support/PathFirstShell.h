#pragma once
// A stand-in for the shell tool, for tests that run the catalogue's rows with stand-in programs:
// each command runs in the shell tool's own shell (its word rules) with a folder of programs
// first on its PATH, and the answer is shaped as the shell tool shapes its own. Thread-safe.

#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "tests/support/FakeTools.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ondrix::test {

// A "bash" tool (a side effect) that runs each command with BashSession::kShellPath -c, `bin`
// first on the PATH, after changing to `workingFolder` when one is given. It answers with the
// output less its trailing line breaks, "(no output)" when nothing is left, and
// "\n[exit code N]" after that when the command failed.
inline std::shared_ptr<FakeTool>
makePathFirstShellTool(const std::filesystem::path &bin,
                       const std::optional<std::filesystem::path> &workingFolder = std::nullopt)
{
    std::string prologue;
    if (workingFolder)
        prologue = "cd '" + workingFolder->string() + "' && ";
    prologue += "PATH='" + bin.string() + "':\"$PATH\"; ";
    return std::make_shared<FakeTool>(
        "bash", ToolRisk::sideEffect, [prologue](const JSONValue &input, const ToolContext &) {
            const ProcessResult run = runProcess(
                BashSession::kShellPath, {"-c", prologue + input.string("command").value_or("")},
                60, std::nullopt);
            std::string reply = run.output;
            while (!reply.empty() && reply.back() == '\n')
                reply.pop_back();
            if (reply.empty())
                reply = "(no output)";
            if (run.status != 0)
                reply += "\n[exit code " + std::to_string(run.status.value_or(-1)) + "]";
            return ToolOutput::text(reply);
        });
}

} // namespace ondrix::test
