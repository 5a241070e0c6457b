#pragma once
// How dangerous one shell command is, decided before the agent runs it. The command is read once
// into a tree of simple commands (CommandTree), words as zsh reads them, and every rule judges
// that tree: a command is read-only only when every simple command in it is recognised as
// read-only, word by word; anything unrecognised is a side effect; a command that may destroy
// what cannot be restored (the top of a home folder, the trash, the keyrings, the data folder, a
// disk), that runs code it hands a program without its being read, or that matches one of the
// fixed irreversible rows cannot be undone. Stateless; its tables are built once on first use.
// Thread-safe. The work for one command is bounded: what is left unjudged counts at its least
// safe reading, and such a command is never read-only.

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
// folder its relative paths lie in, absent when not known. Never fails.
// - Irreversible: a word that may name the data folder (however spelled: "//", "/./", "..",
//   links on disk, globs, $HOME and $XDG_DATA_HOME, or a folder holding it given to a program
//   that reads folders whole); a program that may delete, empty, replace, move away or write
//   over what it names, given a word that may name the top of a home folder (`dataFolder.home`,
//   /home/*, /root: the folder, its entries, a folder holding them), the trash or the keyrings
//   folder or any part of them, or a disk; a ">" redirection to one of those; a word such a
//   program is given that cannot be read; a program word that cannot be read; rm -r and find
//   -delete of a path written in a home folder; code handed to an interpreter, or shell code
//   not written out; git commands that may discard work or rewrite a remote; disk erasers,
//   emptying the trash, power and session commands (by program and words, whatever names them:
//   systemctl and loginctl verbs and targets, run levels, bus calls; PowerCommands); the fixed
//   rows.
// - Read-only: only where every simple command matches a known-harmless form in every folder it
//   may run in (FolderMoves), nothing names what /proc shows of other processes, no
//   substitution or here-document runs, and the whole command was read.
// A relative path counts from every folder the command may be in; relative paths in a folder
// that is a home folder, an entry of one or holds one count as naming its top.
// A start folder inside `workspace`, the folder the shells start in, counts as away from the
// homes, where the workspace is no home folder and holds none (an entry of a home folder, such as
// ~/OndrixProjects, is a workspace): relative paths there lie in the working projects.
// A git reading command is read-only only where the repository git finds from each folder it
// may run in (passing over a ".git" that is no repository, as git does) names no program in its
// configuration, the files it includes, its hooks or its submodules' repositories, read as
// files; with no start folder it is not. Reads the file system (links, devices, repositories)
// within the bound.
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
