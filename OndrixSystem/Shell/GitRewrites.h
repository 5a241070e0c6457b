#pragma once
// Which git commands discard work or rewrite what others have, beside the command risk
// classifier. A git command is shown to keep everything only where each word is read: global
// options from a table of harmless ones, a subcommand git has built in (an alias or an added
// command may run anything), and for the subcommands that can discard (reset, checkout, switch,
// restore, stash, push, rm and their kin) only options known to be harmless for them, written
// in full (git takes any unique start of a long option). Pure, except that a checkout's single
// name is looked up in the folder to tell a path from a branch; thread-safe.

#include "OndrixSystem/Shell/Deletions.h"

#include <filesystem>
#include <optional>
#include <span>

namespace ondrix::GitRewrites {

// Whether git, given `args` (the words after "git"), may discard uncommitted work, files or
// stashes, or rewrite or delete what a remote holds. `folder`: the folder git runs in, when
// known; without it, a checkout of one name may be of a path and counts as discarding.
bool discards(std::span<const Deletions::Word> args,
              const std::optional<std::filesystem::path> &folder);

} // namespace ondrix::GitRewrites
