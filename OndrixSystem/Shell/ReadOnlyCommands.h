#pragma once
// Whether one simple command only reads: every word matches a known-harmless form of a reading
// program (its table of options), of a program judged by its subcommands, or of the shell's own
// reading builtins; its redirections only discard output, duplicate descriptors or read a file;
// the variables set for it are harmless for that program; and git reads a repository that names
// no program for it to run, in every folder the command may run in. What the words name (the
// data folder, other processes) is judged beside this. Reads the file system for git's
// repositories within the budget; thread-safe.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/CommandTree.h"
#include "OndrixSystem/Shell/JudgingBudget.h"
#include "OndrixSystem/Shell/PathNames.h"

#include <span>
#include <string_view>

namespace ondrix::ReadOnlyCommands {

// Where one command runs, for the reading rules.
struct Place
{
    // Every folder it may run in.
    std::span<const PathNames::Folder> folders;
    // The caller vouches for the repositories of the working project: they name no program, and
    // their remotes are not known.
    bool trusted = false;
    const BashSafety::DataFolder &dataFolder;
    JudgingBudget &budget;
};

// Whether `command` only reads.
bool readsOnly(const ShellSyntax::SimpleCommand &command, const Place &place);

// Whether `program` is a reading program: one judged by its table of harmless forms (find by its
// own), or env and command, which are judged by the command they run.
bool isReadingProgram(std::string_view program);

// What a read-only program needs beyond the files it reads, for a sandbox that confines it.
struct Needs
{
    // It asks a server over the network: a fetcher, a name server's tool, ping, a subcommand
    // that asks a registry, a forge or a cluster ("npm view", "gh pr list", "kubectl get").
    bool network = false;
    // It asks docker's daemon through the daemon's socket ("docker ps").
    bool dockerSocket = false;

    friend bool operator==(const Needs &, const Needs &) = default;
};

// What `command`'s programs need, together.
Needs needsOf(const ShellSyntax::SimpleCommand &command);

} // namespace ondrix::ReadOnlyCommands
