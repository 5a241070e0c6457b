#pragma once
// The reading forms of the programs judged by their subcommands rather than by a table of
// options alone: git, npm, pip, docker, kubectl, gh, the desktop's settings and packages, and
// the verbs of nmcli and systemctl. Pure; thread-safe.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::SubcommandTables {

// Whether `program` is judged by its subcommands here.
bool hasRows(std::string_view program);

// Whether the words after `program` (their values, joined by single blanks) start with one of its
// reading subcommands: the text equals the row, or (unless the row is exact) begins with it
// followed by a blank.
bool matchesRow(std::string_view program, std::span<const std::string_view> words);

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
