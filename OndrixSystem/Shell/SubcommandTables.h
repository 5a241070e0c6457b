#pragma once
// The reading forms of the programs judged by their subcommands rather than by a table of
// options alone: git, npm, pip, docker, kubectl, gh, the desktop's settings and packages, and
// the verbs of nmcli and systemctl. Pure; thread-safe.

#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/ShellWord.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::SubcommandTables {

// One reading form of a program judged by its subcommands.
struct Row
{
    // What it needs beyond the folder it runs in.
    enum class Access {
        local,
        network,      // it asks a server over the network
        dockerSocket, // it asks docker's daemon through its socket
    };
    // The subcommand's words ("pr list", "config --get").
    std::string_view words;
    // Nothing may follow them ("git tag" lists, "git tag v9" tags).
    bool exact = false;
    // The harmless options and operands that may follow; none: only words that are surely no
    // option (names).
    const OptionTables::Table *options = nullptr;
    Access access = Access::local;
    // Options that make a local row ask a server ("pip list --outdated"), and options that keep
    // a network row local ("git remote show -n"); space-separated, short ones by their letter
    // in a cluster too.
    std::string_view networkWith = {};
    std::string_view localWith = {};
};

// Whether `program` is judged by its subcommands here.
bool hasRows(std::string_view program);

// The reading form `args` (the words after `program`) take: the row whose subcommand words they
// start with (the longest), when what follows is one of the row's harmless forms; null
// otherwise.
const Row *readingRow(std::string_view program, std::span<const ShellSyntax::Word> args);

// What the reading form `row` (of readingRow) needs with `args`, the same words: its access,
// turned by the options it was given.
Row::Access accessOf(const Row &row, std::span<const ShellSyntax::Word> args);

// "go env -w" and "go env -u" change Go's settings file.
bool goEnvWrites(std::span<const std::string_view> args);

// "git branch" lists branches only alone or with listing options.
bool gitBranchOnlyLists(std::span<const std::string_view> args);

// nmcli only reads when it shows, lists or watches.
bool nmcliOnlyReads(std::span<const std::string_view> args);

// systemctl only reads with a reading verb, or with none.
bool systemctlOnlyReads(std::span<const std::string_view> args);

// A long option of git log, diff, show and their kin that writes their output to a file: any
// start of --output that git would take for it.
bool gitWritesOutput(std::span<const std::string_view> args);

} // namespace ondrix::SubcommandTables
