#pragma once
// How dangerous one shell command is, decided before the agent runs it. A fixed, conservative
// heuristic: a command is read-only only when every simple command in it is recognised as
// read-only, word by word as zsh reads it; anything unrecognised is a side effect; patterns and
// deletions that may reach the top of a home folder mark commands that cannot be undone. Stateless;
// its tables are built once on first use. Thread-safe.

#include "OndrixCore/Agent/ToolRisk.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace ondrix::BashSafety {

// The application's data folder and the names a command can reach it by. It holds the stored
// keys, so a command that names it is never run without the user's approval. A plain value.
struct DataFolder
{
    // The folder itself, absolute.
    std::filesystem::path path;
    // What "~", $HOME and ${HOME} stand for; empty when unknown.
    std::filesystem::path home;
    // What $XDG_DATA_HOME stands for (its default, ~/.local/share, when unset); empty when
    // unknown.
    std::filesystem::path dataHome;

    // The data folder AppPaths finds, with HOME (else the account's home folder) and
    // XDG_DATA_HOME as the environment has them now. Reads the environment only.
    static DataFolder fromEnvironment();
};

// The risk of `command` (any text, possibly several lines), started in `startFolder`: the
// folder its relative paths lie in, absent when not known. Never fails. A text so long or so
// contrived that a pattern search cannot finish in reasonable time counts as matching that
// pattern, i.e. as irreversible. Words are read as zsh reads them; a command is read-only only
// where every word is understood. A command that names `dataFolder` is irreversible, and so is
// one that deletes, truncates, moves away or syncs with deletion anything it cannot show to lie
// away from the top of a home folder (`dataFolder.home`, /home/*, /root), one that deletes
// anything in a home folder with rm -r or find, and any shred. Relative paths are shown away
// only where the start folder is (isAwayFromHomes) and the command has not left it for a folder
// that is not, or for one it cannot read (anything but a plain cd to a path zsh takes as
// written). A program word that is not literal text, given any argument, may be any deleting
// program; git commands that may discard work or rewrite a remote, disk erasers, writes to a
// disk, emptying the trash and replacing a file at the top of a home folder are irreversible
// too. Reads the file system to resolve links in the start and home folders and in the paths
// a command deletes, writes or moves to, to tell device nodes apart and to tell a path from a
// branch for git checkout.
// A start folder inside `workspace`, the folder the shells start in, counts as away too, where
// the workspace is no home folder and holds none (an entry of a home folder, such as
// ~/OndrixProjects, is a workspace): relative paths there lie in the working projects.
// A git reading command is read-only only where the repository git finds from the start folder
// (and from each folder the command's own cd may reach) names no program in its configuration,
// read as files; with no start folder it is not.
ToolRisk classify(std::string_view command, const DataFolder &dataFolder,
                  const std::optional<std::filesystem::path> &startFolder,
                  const std::filesystem::path &workspace = {});

// As above, for a command that starts in the working project, which lies away from the top of
// any home folder, whose path is not known: relative paths are not looked up, and its
// repositories are taken to name no program (no configuration is read; "git remote show" names
// no known remote). Reads the file system for absolute paths only.
ToolRisk classify(std::string_view command, const DataFolder &dataFolder);

// As above, with DataFolder::fromEnvironment().
ToolRisk classify(std::string_view command);

// Whether paths relative to `folder` are shown to lie away from the top of a home folder: the
// test a command's own cd target meets. `folder` is absolute, and neither it nor the folder its
// links lead to is a home folder, an entry of one or a folder that holds one (/, /home). Reads
// the file system to resolve links in `folder` and in the home folders' paths.
bool isAwayFromHomes(const std::filesystem::path &folder, const DataFolder &dataFolder);

// Whether `folder` is `workspace` or lies inside it, and the workspace's own entries are away
// from the homes (it is no home folder, nor a folder that holds one). Both absolute. Reads the
// file system to resolve links.
bool isInWorkspace(const std::filesystem::path &folder, const std::filesystem::path &workspace,
                   const DataFolder &dataFolder);

} // namespace ondrix::BashSafety
