#pragma once
// The agent's shell tool, "bash": runs one command in the caller's persistent shell, or
// restarts that shell, and turns the result into the reply the model reads. Each call's risk
// comes from the command risk classifier.
//
// Thread-safe: calls of different conversations run in different shells at the same time;
// calls of one conversation run one after another. run() blocks for the command's duration.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "OndrixSystem/Shell/BashSessionPool.h"

#include <memory>

namespace ondrix {

class BashTool final : public AgentTool
{
public:
    // A tool that takes the caller's session from the pool at every call. Commands that name
    // `dataFolder` (the application's data folder) are irreversible.
    explicit BashTool(
        std::shared_ptr<BashSessionPool> pool,
        BashSafety::DataFolder dataFolder = BashSafety::DataFolder::fromEnvironment());
    // A tool bound to one session for all calls.
    explicit BashTool(
        std::shared_ptr<BashSession> session,
        BashSafety::DataFolder dataFolder = BashSafety::DataFolder::fromEnvironment());

    std::string name() const override { return "bash"; }
    std::string description() const override { return "Run shell commands."; }
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::sideEffect; }

    // readOnly for a restart; otherwise the classifier's verdict on "command" (a missing or
    // non-text command is classified as the empty text, which is readOnly), started in the
    // session's current folder. With a pool, relative paths count as shown away from the home
    // folders only when every session, and the workspace new sessions start in, is known to be
    // in a folder away from them. Blocks briefly (it calls the workspace provider).
    ToolRisk riskFor(const JSONValue &input) const override;

    // {"type": "bash_20250124", "name": "bash"}: the provider's native shell tool.
    std::optional<JSONValue> wireDefinition() const override;

    // Reads "restart" (Boolean) and "command" (text). Throws Error when the shell cannot be
    // started; every other outcome is a reply. context.stop interrupts the command.
    //
    // Other calls of a turn run while one waits for its approval and may move the shell. So a
    // command approved at a risk (context.approvedRisk) is judged again as it is written, in the
    // folder the shell is then in: where it is riskier there, it is not run and the reply is an
    // error asking to send it again (the new call is judged where the shell now is). A command
    // without an approved risk is run as asked: its caller approved no narrower risk.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

    static constexpr const char *kFolderChanged =
        "Not run: the shell's folder changed since this command was checked, and where the shell "
        "is now the command needs the user's approval. Send the command again to ask for it.";

private:
    // The folder that holds the working projects.
    std::filesystem::path workspace() const;

    std::shared_ptr<BashSessionPool> m_pool; // Exactly one of these two is set.
    std::shared_ptr<BashSession> m_fixed;
    BashSafety::DataFolder m_dataFolder;
};

} // namespace ondrix
