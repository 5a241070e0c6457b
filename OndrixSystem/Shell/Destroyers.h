#pragma once
// What a program may destroy of what its words name: the words naming what it deletes, empties,
// replaces, writes over or moves away, read from its options as the program reads them. A
// program with no table here is judged by all of its words; a reading program, a creator
// (mkdir, touch, ln without -f) and the shell's own moves leave what they name in place. Each
// table says which forms are known; an option it does not know, or a word not known where a
// target may stand, leaves every word of the program a possible target. Beside them, the forms
// that cannot be undone whatever they name: disk erasers, emptying the trash, replacing the
// crontab, an alias or hashed name, tar's removals, a find that reads its starting points from a
// file, xargs and parallel handing their list to a program that deletes or runs code. Pure
// functions over one program's words, unless a function says it reads the file system;
// thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::Destroyers {

using ShellSyntax::Word;

// What one program may destroy.
struct Damage
{
    enum class Table {
        leavesInPlace, // a reader, a creator, a move of the shell: nothing it names is destroyed
        destroys,      // `targets` lists what it may destroy
        unknown,       // no table: every word it is given may name what it destroys
    };
    Table table = Table::unknown;
    // Words naming what it may destroy.
    std::vector<const Word *> targets = {};
    // Texts naming what it may destroy, taken out of a word ("of=FILE" of dd, "--output=FILE").
    std::vector<std::string> texts = {};
    // It deletes its targets with everything they hold (rm -r, find -delete, rsync --delete).
    bool recursive = false;
    // It acts on the entry a target names, not on what a link there leads to (rm, rmdir,
    // unlink), unless the name ends in "/".
    bool entryItself = false;
    // Targets it writes into: when one is a folder that is there, what it replaces is an entry
    // of it (cp, install, mv, rsync).
    bool intoFolders = false;
    // It deletes what its targets hold, not the targets themselves (find never deletes the
    // folder it starts in).
    bool contentsOnly = false;
    // Its options were not read for certain (an option not known): every word it is given may
    // be a target.
    bool unread = false;
    // It may destroy what no path here shows (a remote place it deletes on).
    bool outOfSight = false;
};

// What `program` (a name) may destroy of what `args` name.
Damage damageOf(std::string_view program, std::span<const Word> args);

// Whether `program`, given `args`, cannot be undone whatever it names: blkdiscard, mkswap, the
// mkfs family, wipefs, sgdisk and badblocks unless only listing, cryptsetup unless its action
// keeps the data, gio emptying or removing from the trash, trash-empty and trash-rm, shred of
// anything, crontab replacing or removing the crontab, tar removing what it archives or
// emptying folders before extracting, alias and hash giving a name a meaning, find reading its
// starting points from a file to delete.
bool cannotBeUndone(std::string_view program, std::span<const Word> args);

// The program xargs (or parallel) hands its list to ("echo" when xargs names none), or nothing
// when the words cannot be read for certain: an option its own --help does not list, an
// abbreviation, or a program word that is not literal.
std::optional<std::string> listProgram(std::string_view program, std::span<const Word> args);

// Whether `program` deletes, moves away or truncates what it is handed, or runs code: a
// program xargs must not hand a list to.
bool deletesOrRuns(std::string_view program);

// Whether find, given `args`, deletes what it finds: -delete, or -exec and its kin running a
// program that is not a reading one (`reads` tells which are).
bool findDeletes(std::span<const Word> args, bool (*reads)(std::string_view program));

// Where find starts: its words before the first expression ("." when there are none).
std::vector<const Word *> findStarts(std::span<const Word> args);

// Whether `program` makes links as its words direct (ln, copies and moves of links, archives
// and repositories unpacked): a link one of them makes may lead a later path anywhere.
bool makesLinks(std::string_view program);

// The block devices mknod makes: its NAME when its type is "b".
std::optional<const Word *> blockDeviceMade(std::span<const Word> args);

// Whether env, given `args`, may run its command in another folder (-C, --chdir) or from a
// string: any option other than those known to leave the folder alone.
bool envMayMoveFolder(std::span<const Word> args);

// Programs whose arguments are only names they print or look up, so a program's name among
// them runs nothing ("which python3", "man rm").
bool onlyNamesItsArguments(std::string_view program);

} // namespace ondrix::Destroyers
