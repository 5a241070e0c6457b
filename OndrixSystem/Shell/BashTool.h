#pragma once
// The agent's shell tool, "bash": runs one command in the caller's persistent shell, or
// restarts that shell, and turns the result into the reply the model reads. Each call's risk
// comes from the command risk classifier. A command that runs because its verdict is read-only
// (no card asked) runs confined (ShellSandbox), so that what the classifier misses can neither
// read the stored keys nor write, run or send anything that lasts; a command the user approved
// (a card, an allowance for the conversation) runs in the session's shell itself. "bash" among
// the auto-approved tools changes nothing for a read-only verdict (confined); a call it lets
// through at a higher risk is the user's choice and runs in the session's shell. Where no
// sandbox can be set up, every command asks (with that setting: runs in the session's shell).
//
// Thread-safe: calls of different conversations run in different shells at the same time;
// calls of one conversation run one after another. run() blocks for the command's duration.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "OndrixSystem/Shell/BashSessionPool.h"
#include "OndrixSystem/Shell/ShellSandbox.h"

#include <functional>
#include <memory>
#include <string_view>

namespace ondrix {

class BashTool final : public AgentTool
{
public:
    // The classifier's verdict on a command started in `folder` (absent when not known), the
    // sessions starting in `workspace`.
    using Verdict = std::function<ToolRisk(std::string_view command,
                                           const std::optional<std::filesystem::path> &folder,
                                           const std::filesystem::path &workspace)>;

    // A tool that takes the caller's session from the pool at every call. Commands that name
    // `dataFolder` (the application's data folder) are irreversible, and `dataFolder` names the
    // places the sandbox hides. `verdict` replaces the classifier (tests judge a command as the
    // classifier might have misjudged it); none is the classifier.
    explicit BashTool(std::shared_ptr<BashSessionPool> pool,
                      BashSafety::DataFolder dataFolder = BashSafety::DataFolder::fromEnvironment(),
                      std::shared_ptr<ShellSandbox> sandbox = ShellSandbox::shared(),
                      Verdict verdict = {});
    // A tool bound to one session for all calls.
    explicit BashTool(std::shared_ptr<BashSession> session,
                      BashSafety::DataFolder dataFolder = BashSafety::DataFolder::fromEnvironment(),
                      std::shared_ptr<ShellSandbox> sandbox = ShellSandbox::shared(),
                      Verdict verdict = {});

    std::string name() const override { return "bash"; }
    std::string description() const override { return "Run shell commands."; }
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::sideEffect; }

    // readOnly for a restart; otherwise the classifier's verdict on "command" (a missing or
    // non-text command is classified as the empty text, which is readOnly), started in the
    // session's current folder. With a pool, relative paths count as shown away from the home
    // folders only when every session, and the workspace new sessions start in, is known to be
    // in a folder away from them. A command read-only by that verdict is a sideEffect where no
    // sandbox can be set up, so that it asks. Blocks briefly (it calls the workspace provider;
    // the first call sets up a sandbox once to see whether it can).
    ToolRisk riskFor(const JSONValue &input) const override;

    // Where no sandbox can be set up: why every command asks (kNoSandbox and the reason).
    std::optional<std::string> approvalNote(const JSONValue &input) const override;

    // {"type": "bash_20250124", "name": "bash"}: the provider's native shell tool.
    std::optional<JSONValue> wireDefinition() const override;

    // Reads "restart" (Boolean) and "command" (text). Throws Error when the shell cannot be
    // started or a confined command's files cannot be written; every other outcome is a reply.
    // context.stop interrupts the command. A command approved at readOnly (it ran without a
    // card) runs confined: it sees the session's folder, environment, variables, functions,
    // aliases and options, and only the folder it ends in carries over. Any other command,
    // including one without an approved risk (its caller judged nothing), runs in the session's
    // shell.
    //
    // Other calls of a turn run while one waits for its approval and may move the shell. So a
    // command approved at a risk (context.approvedRisk) is judged again as it is written, in the
    // folder the shell is then in: where it is riskier there, it is not run and the reply is an
    // error asking to send it again (the new call is judged where the shell now is). A command
    // without an approved risk is run as asked: its caller approved no narrower risk.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

    static constexpr const char *kNoSandbox =
        "Every command asks first: a command that only reads runs without asking only inside "
        "a sandbox, and this computer can't set one up: ";

    static constexpr const char *kFolderChanged =
        "Not run: the shell's folder changed since this command was checked, and where the shell "
        "is now the command needs the user's approval. Send the command again to ask for it.";

private:
    // The folder that holds the working projects.
    std::filesystem::path workspace() const;
    ToolRisk judge(std::string_view command, const std::optional<std::filesystem::path> &folder,
                   const std::filesystem::path &workspace) const;

    std::shared_ptr<BashSessionPool> m_pool; // Exactly one of these two is set.
    std::shared_ptr<BashSession> m_fixed;
    BashSafety::DataFolder m_dataFolder;
    std::shared_ptr<ShellSandbox> m_sandbox;
    Verdict m_verdict;
};

} // namespace ondrix
