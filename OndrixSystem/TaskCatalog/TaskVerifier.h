#pragma once
// Runs catalogue tasks through the very tools the agent uses, one after another, and turns each
// tool output into a verdict: "pass", "fail" or "skipped". Named tools come from the registry;
// "computer." calls go to a computer toolset of its own over the given controller.
//
// Thread-safe: its fields never change. call() may run from any thread; run() is strictly
// sequential and blocks for every tool it calls, so call it from a worker thread, never from
// the GUI thread.

#include "OndrixCore/Agent/ToolRegistry.h"
#include "OndrixCore/Values/ToolOutput.h"
#include "OndrixSystem/Computer/ComputerControlling.h"
#include "OndrixSystem/TaskCatalog/CatalogTask.h"
#include "OndrixSystem/TaskCatalog/TaskResult.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class TaskVerifier final
{
public:
    // Receives each result once it is final, on the thread of run(); must return quickly.
    using Progress = std::function<void(const TaskResult &)>;

    // The live check, the verifier's one user in the program, leaves such rows out; they run
    // only where visible rows are asked for, as in the catalogue's desktop tests.
    static constexpr const char *kVisibleSkip =
        "opens something on screen (left out of the live check; the catalogue's desktop tests "
        "run it)";
    static constexpr const char *kNeedsMacOSSkip =
        "needs macOS: this desktop has no counterpart of what the task drives";
    static constexpr const char *kPermissionPrefix = "needs permission: ";
    // Shown details keep this many user-perceived characters.
    static constexpr size_t kShownLength = 160;

    // `registry` and `computer` must not be null. `sandbox` is kept for the run's record only.
    TaskVerifier(std::shared_ptr<ToolRegistry> registry,
                 std::shared_ptr<ComputerControlling> computer, std::filesystem::path sandbox);

    const std::filesystem::path &sandbox() const { return m_sandbox; }

    // Calls the tool `name` ("computer.<action>" for a computer action) with `input`, with no
    // task id and not in the background. Never throws: a missing tool ("Tool <name> not
    // registered") and a thrown error (its description) come back as error outputs. Blocks for
    // the tool.
    ToolOutput call(const std::string &name, const JSONValue &input,
                    std::stop_token stop = {}) const;

    // The output's items as one text: text items as they are, images as "[image]", joined by
    // line breaks.
    static std::string text(const std::vector<ToolResultContent> &content);

    // Whether an output text names a missing permission.
    static bool isPermissionGap(const std::string &text);

    // Whether the bash tool's `output` of `command` shows that the command failed, whatever else
    // it printed: the tool's note of a non-zero exit status or of a shell that exited, or a line
    // in which one of the programs the command runs, or the shell, reports an error ("cp: cannot
    // stat …", "zip error: …", "zsh: no such file or directory: …").
    static bool commandFailed(const std::string &command, const std::string &output);

    // Runs `tasks` in order and returns one result per task, in order, handing each to
    // `progress` as soon as it is final. Visible tasks are skipped unless `includeVisible`; tasks
    // that need macOS are skipped. Blocks for every tool call, check and cleanup. Throws
    // Cancelled when `stop` is requested (checked before each task and in the tools' waits).
    std::vector<TaskResult> run(const std::vector<CatalogTask> &tasks, bool includeVisible,
                                const Progress &progress, std::stop_token stop = {}) const;

private:
    TaskResult judge(const CatalogTask &task, bool includeVisible, std::stop_token stop) const;

    const std::shared_ptr<ToolRegistry> m_registry;
    const std::shared_ptr<ComputerControlling> m_computer;
    const std::filesystem::path m_sandbox;
};

} // namespace ondrix
