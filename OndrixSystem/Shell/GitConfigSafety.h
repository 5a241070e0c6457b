#pragma once
// Whether git, started in a folder, reads a repository that names no program for it to run: in
// its configuration (an fsmonitor hook, a pager, an ssh command, an external diff, diff and
// filter drivers, a hooks path and the like), or as a hook (an executable file in its hooks
// folder, which git runs even at commands that only look, such as status refreshing the index).
// The configuration is read as files, never through git: the repository's config, its worktree
// config, its submodules' configs (in .git/modules, and in their own work tree's .git, found by
// .gitmodules and by the index's gitlinks) and every file they include, expanded as git expands
// include paths. A key counts as harmless only when it stands in a table of known-harmless keys.
// Reads the file system only; thread-safe.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace ondrix::GitConfigSafety {

// What git finds from a folder.
struct Repository
{
    // Every key of the repository's configuration is a known-harmless one (also when there is
    // no repository at all).
    bool namesNoProgram = false;
    // The names of the remotes the configuration gives an address.
    std::set<std::string> remotes;
};

// Looks for the repository git would use when started in `folder` (absolute), as git does: the
// folder or the nearest folder above it with a ".git" file that leads to a git folder, or a
// ".git" folder that is one (one that is not, git passes over), or that is a repository itself.
// `home` is what "~" stands for in include paths (empty when unknown).
Repository inspect(const std::filesystem::path &folder, const std::filesystem::path &home);

} // namespace ondrix::GitConfigSafety
