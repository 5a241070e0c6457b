#pragma once
// Where a command may leave the shell's folder, answered in one place for every rule of the
// command risk classifier: the folders each simple command of a tree may run in, given where
// the command starts. A plain "cd" (or "command cd", "builtin cd") to a path zsh takes as
// written (absolute, from the home folder, or starting "./" or "../") leads there; any other
// move leads to a folder not known: a relative name zsh looks up in cdpath first, which an
// earlier command may have set; "cd -", "cd ±N", the two-word cd, chdir, pushd and popd (the
// directory stack and cdpath carry over between commands); a folder's name alone (AUTO_CD). A
// move may fail, so the folders before it stay possible, except for the commands that run only
// when it succeeded ("cd x && ..."). Each folder is kept once and their number is bounded;
// past the bound the shell counts as anywhere. Confined to one classification.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/CommandTree.h"
#include "OndrixSystem/Shell/PathNames.h"

#include <optional>
#include <vector>

namespace ondrix {

class FolderMoves final
{
public:
    // `starts`: where the command may start. `dataFolder` gives the home folder "cd" alone and
    // "~" lead to.
    FolderMoves(std::vector<PathNames::Folder> starts, const BashSafety::DataFolder &dataFolder,
                size_t maxFolders = 16);

    // The folders `command`, the next command of the tree, may run in. Call once per command,
    // in the tree's order, then after() with the same command.
    const std::vector<PathNames::Folder> &before(const ShellSyntax::SimpleCommand &command);

    // Takes in where `command` may have moved the shell.
    void after(const ShellSyntax::SimpleCommand &command);

    // A link an earlier command made may lead any later move anywhere.
    void linksMayChange() { m_linksMayChange = true; }

private:
    const BashSafety::DataFolder &m_dataFolder;
    size_t m_maxFolders;
    bool m_linksMayChange = false;
    // The folders if the last command succeeded, and if it failed.
    std::vector<PathNames::Folder> m_success;
    std::vector<PathNames::Folder> m_failure;
    // The folders the current command runs in.
    std::vector<PathNames::Folder> m_running;
    // What a command skipped by "&&" or "||" leaves as it was.
    std::vector<PathNames::Folder> m_carrySuccess;
    std::vector<PathNames::Folder> m_carryFailure;

    void add(std::vector<PathNames::Folder> &into, const PathNames::Folder &folder) const;
    // Where a move by `command` leads from `from`; nothing when it is no move. A move to a
    // place not known leads to an unknown folder.
    std::optional<PathNames::Folder> destination(const ShellSyntax::SimpleCommand &command,
                                                 const PathNames::Folder &from) const;
};

} // namespace ondrix
