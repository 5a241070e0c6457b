#pragma once
// The sandbox of shell commands that run without the user's approval (their verdict is
// read-only): bubblewrap (bwrap) runs each one in namespaces of its own with the file system
// read-only, the sensitive places hidden (SensitivePaths) and no network unless its programs read
// from it (SandboxNeeds). The persistent shell runs the sandbox itself, so a confined command has
// the shell's time-out, stop, output and exit status; it sees the shell's folder, variables,
// functions, aliases and options, and only the folder it ends in comes back.
//
// Thread-safe: any number of calls may run at once. unavailableReason() blocks on its first call
// (it runs bwrap once); prepare() writes a few small files.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/SandboxNeeds.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ondrix {

class ShellSandbox final
{
public:
    static constexpr const char *kProgram = "/usr/bin/bwrap";
    // How long the first look at whether the sandbox can be set up may take.
    static constexpr double kProbeTimeout = 10;

    // A sandbox run by `program` (tests name a stand-in that fails).
    explicit ShellSandbox(std::filesystem::path program = kProgram);

    // The application's sandbox, made on first use.
    static std::shared_ptr<ShellSandbox> shared();

    // Why commands cannot be confined here (bwrap missing, or refused: no user namespaces), as
    // a short text; nothing when they can. The first call sets up a sandbox once to find out
    // (at most kProbeTimeout seconds); later calls return what it found.
    std::optional<std::string> unavailableReason();

    // A command made ready to run confined in a persistent shell.
    struct Launch
    {
        // What the shell runs in the command's place. It reads its files, and leaves the shell
        // with the command's exit status, in the folder the command ended in when that exists
        // outside the sandbox.
        std::string text;
        // The files `text` reads (a private folder, removed when the last owner lets go): keep
        // them until the shell is past `text`.
        std::shared_ptr<const void> files;
    };

    // Writes what a confined run of `command` needs (the command itself, the sandbox's
    // arguments, the scripts that carry the shell's state in and the folder out) into a new
    // private folder, which no confined command can see. `dataFolder` names the user's
    // sensitive places and home; `workspace` is the folder the session started in. Throws
    // Error when the folder or a file cannot be written.
    Launch prepare(const std::string &command, const SandboxNeeds &needs,
                   const BashSafety::DataFolder &dataFolder,
                   const std::filesystem::path &workspace) const;

private:
    const std::filesystem::path m_program;
    std::once_flag m_probed;
    std::optional<std::string> m_unavailable; // Written once, under m_probed.
};

} // namespace ondrix
