/*
 * Judges how risky a shell command is and later runs it, turning the outcome into reply text.
 * riskFor() judges before a run, over the folders a command might start in. run() then takes the
 * risk that was approved from the context and has the session judge the same text again in its
 * actual folder. Both go through judge(), so a replaced verdict governs the two stages alike. Work
 * happens in one fixed session or in one taken from the pool per call.
 */
#include "OndrixSystem/Shell/BashTool.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/SandboxNeeds.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ondrix {

BashTool::BashTool(std::shared_ptr<BashSessionPool> pool, BashSafety::DataFolder dataFolder,
                   std::shared_ptr<ShellSandbox> sandbox, Verdict verdict)
    : m_pool(std::move(pool)), m_dataFolder(std::move(dataFolder)), m_sandbox(std::move(sandbox)),
      m_verdict(std::move(verdict))
{}

BashTool::BashTool(std::shared_ptr<BashSession> session, BashSafety::DataFolder dataFolder,
                   std::shared_ptr<ShellSandbox> sandbox, Verdict verdict)
    : m_fixed(std::move(session)), m_dataFolder(std::move(dataFolder)),
      m_sandbox(std::move(sandbox)), m_verdict(std::move(verdict))
{}

JSONValue BashTool::inputSchema() const
{
    // The schema stays empty because wireDefinition() names a provider tool by type; "restart" and
    // "command" are read from the input directly.
    return JSONValue::schema({}, {});
}

std::optional<JSONValue> BashTool::wireDefinition() const
{
    return JSONValue::object({{"type", "bash_20250124"}, {"name", "bash"}});
}

std::filesystem::path BashTool::workspace() const
{
    return m_fixed ? m_fixed->workingDirectory() : m_pool->workspace();
}

ToolRisk BashTool::judge(std::string_view command,
                         const std::optional<std::filesystem::path> &folder,
                         const std::filesystem::path &workspace) const
{
    // An empty std::function tests false, so a tool built without a verdict falls through to the
    // classifier.
    if (m_verdict)
        return m_verdict(command, folder, workspace);
    return BashSafety::classify(command, m_dataFolder, folder, workspace);
}

ToolRisk BashTool::riskFor(const JSONValue &input) const
{
    if (input.boolean("restart") == true)
        return ToolRisk::readOnly;
    // The tool is not told which session will run the command: it is judged for the least safe
    // place any of them would start it in.
    const auto folders = m_fixed ? std::vector{m_fixed->currentFolder()} : m_pool->startFolders();
    const auto workspace = this->workspace();
    const auto command = input.string("command").value_or("");
    // A repository in one of the folders may name a program for git to run: each one counts.
    ToolRisk risk = ToolRisk::readOnly;
    // std::max relies on ToolRisk being ordered from readOnly up to irreversible. If a command is
    // a sideEffect in one folder and irreversible in another, the result is irreversible.
    for (const auto &folder : folders)
        risk = std::max(risk, judge(command, folder, workspace));
    // A reading runs without a card only confined; a blank command runs nothing.
    if (risk == ToolRisk::readOnly && !trimmingSpacesAndTabs(command).empty() &&
        m_sandbox->unavailableReason())
        return ToolRisk::sideEffect;
    return risk;
}

std::optional<std::string> BashTool::approvalNote(const JSONValue &) const
{
    const auto reason = m_sandbox->unavailableReason();
    if (!reason)
        return std::nullopt;
    // The reason may or may not end in a period; the note ends with one either way.
    std::string note = kNoSandbox + *reason;
    if (!note.ends_with('.'))
        note += '.';
    return note;
}

ToolOutput BashTool::run(const JSONValue &input, const ToolContext &context)
{
    const auto session = m_fixed ? m_fixed : m_pool->session(context);

    // Restart is tested before the command, as in riskFor(): when both are given, the command is
    // ignored.
    if (input.boolean("restart") == true) {
        session->restart();
        return ToolOutput::text("Shell restarted in " + session->workingDirectory().string() + ".");
    }

    const auto command = input.string("command");
    if (!command || trimmingSpacesAndTabs(*command).empty())
        return ToolOutput::text("Missing command.", true);

    // Nothing is riskier than irreversible: an approval at that risk holds wherever the shell is.
    BashSession::Check check;
    if (const auto approved = context.approvedRisk;
        approved && *approved != ToolRisk::irreversible) {
        // The lambda holds the command by reference, so it must not be called after this function
        // returns. It uses judge(), not riskFor(): a reading that was raised to sideEffect for
        // want of a sandbox is readOnly here and passes.
        check = [&, approved](const std::optional<std::filesystem::path> &folder) {
            return judge(*command, folder, workspace()) <= *approved;
        };
    }
    // What ran without a card runs confined; what the user approved, as it is.
    std::optional<ShellSandbox::Launch> confined;
    if (context.approvedRisk == ToolRisk::readOnly)
        confined = m_sandbox->prepare(*command, sandboxNeeds(*command), m_dataFolder,
                                      session->workingDirectory());
    // The confined launch has its own text, while the check still judges the command as it was
    // sent.
    const auto result = confined ? session->run(confined->text, std::nullopt, context.stop, check,
                                                std::move(confined->files))
                                 : session->run(*command, std::nullopt, context.stop, check);
    if (result.refused)
        return ToolOutput::text(kFolderChanged, true);
    std::string reply = result.output.empty() ? "(no output)" : result.output;
    // A timeout returns before the exit code is looked at, and counts as an error.
    if (result.timedOut) {
        reply += "\n[Still running after " + wholeSeconds(session->defaultTimeout()) +
                 "s. Long-running processes (dev servers, watchers) should be started in the "
                 "background, e.g. `nohup npm run dev > dev.log 2>&1 &`, then check the log. "
                 "Use restart to reset the shell if it's stuck.]";
        return ToolOutput::text(std::move(reply), true);
    }
    // A failing command is still an ordinary reply: exit code 2 without output reads "(no
    // output)", then "[exit code 2]" on the next line.
    if (result.exitCode && *result.exitCode != 0)
        reply += "\n[exit code " + std::to_string(*result.exitCode) + "]";
    return ToolOutput::text(std::move(reply));
}

} // namespace ondrix
