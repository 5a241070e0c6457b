#pragma once
// The agent's file tool "str_replace_based_edit_tool": views files and folders, creates files,
// replaces one exact piece of text and inserts lines, only where the file access policy allows,
// backing every changed file up first. Thread-safe: run() may be called from many threads at
// once; two changes of one file are serialized so that neither is lost.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"

#include <filesystem>
#include <functional>
#include <string>

namespace ondrix {

class TextEditorTool final : public AgentTool
{
public:
    // Returns the policy for one call; called at the start of every call, from any thread.
    // May block; a thrown error becomes the call's error reply.
    using PolicyProvider = std::function<FileAccessPolicy()>;

    static constexpr const char *kName = "str_replace_based_edit_tool";
    // The cap of a file view, in user-perceived characters, and what follows a cut view.
    static constexpr size_t kViewCap = 40000;
    static constexpr const char *kTruncationMarker = "\n…[truncated — use view_range to see more]";

    // Backups go below `backupDir` (created when needed).
    TextEditorTool(std::filesystem::path backupDir, PolicyProvider policyProvider);
    // Applies the one fixed policy to every call.
    TextEditorTool(FileAccessPolicy policy, std::filesystem::path backupDir);

    const std::filesystem::path &backupDir() const { return m_backupDir; }

    std::string name() const override { return kName; }
    std::string description() const override { return "View and edit files."; }
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::sideEffect; }
    // Read-only for "view", a side effect for every other command, a missing one included.
    ToolRisk riskFor(const JSONValue &input) const override;
    // The model provider's native editor tool type.
    std::optional<JSONValue> wireDefinition() const override;

    // Performs one command and returns its reply; every failure becomes an error-flagged reply
    // with the error's description. Never throws. Blocks on disk I/O, and on another call that
    // is changing the same file.
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    std::string perform(const JSONValue &input, const FileAccessPolicy &policy) const;
    std::string view(const JSONValue &input, const std::filesystem::path &path) const;
    std::string create(const JSONValue &input, const std::filesystem::path &path) const;
    std::string replace(const JSONValue &input, const std::filesystem::path &path) const;
    std::string insert(const JSONValue &input, const std::filesystem::path &path) const;
    static std::string listDirectory(const std::filesystem::path &folder);
    static std::string read(const std::filesystem::path &path);
    void backup(const std::filesystem::path &path) const;

    std::filesystem::path m_backupDir;
    PolicyProvider m_policyProvider;
};

} // namespace ondrix
