#pragma once
// Which git commands discard work or rewrite what others have, beside the command risk
// classifier. A git command is shown to keep everything only where each word is read: global
// options from a table of harmless ones, a subcommand git has built in (an alias or an added
// command may run anything), and for the subcommands that can discard (reset, checkout, switch,
// restore, stash, push, rm and their kin) only options known to be harmless for them, written
// in full (git takes any unique start of a long option). Pure, except that a checkout's single
// name is looked up in the folder to tell a path from a branch; thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ondrix::GitRewrites {

// Whether git, given `args` (the words after "git"), may discard uncommitted work, files or
// stashes, or rewrite or delete what a remote holds. `folder`: the folder git runs in, when
// known; without it, a checkout of one name may be of a path and counts as discarding.
// `environment`: the names of the variables assigned for git ("GIT_DIR=x git ..."), which count
// as the global options they stand for: GIT_DIR, GIT_WORK_TREE, GIT_COMMON_DIR and
// GIT_INDEX_FILE point git elsewhere, GIT_CONFIG_COUNT (with its keys and values),
// GIT_CONFIG_PARAMETERS, GIT_CONFIG_GLOBAL, GIT_CONFIG_SYSTEM and GIT_EXEC_PATH give it
// configuration or commands that may run any program.
bool discards(std::span<const ShellSyntax::Word> args,
              const std::optional<std::filesystem::path> &folder,
              const std::vector<std::string> &environment = {});

// Whether a variable assigned for git gives it configuration or commands of the caller's
// choosing (see discards()).
bool configuresGit(std::string_view variable);

// Whether a variable assigned for git points it at another repository or work tree.
bool movesGit(std::string_view variable);

} // namespace ondrix::GitRewrites
