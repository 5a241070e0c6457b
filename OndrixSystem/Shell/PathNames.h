#pragma once
// The paths a word of a shell command may name, as far as that is known before the shell runs:
// "~", $HOME and $XDG_DATA_HOME put in for their folders, a relative path taken in the folder
// the command runs in, "//", "/./" and ".." removed, /dev/fd, /dev/stdin and the other standard
// streams named by what they stand for under /proc, and links on disk followed (also a link a
// pattern matches). Globs stay patterns. Reads the file system within the budget it is given;
// thread-safe.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/JudgingBudget.h"
#include "OndrixSystem/Shell/ShellWord.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::PathNames {

// A path as its components, "/" left out; a component may be a glob pattern (fnmatch's form:
// a backslash escapes the character after it).
using Components = std::vector<std::string>;

// What is known of the folder a command runs in.
struct Folder
{
    enum class Kind {
        known,   // `path`
        project, // the working project, whose path the caller does not give
        unknown, // anywhere
    };
    Kind kind = Kind::unknown;
    // Absolute and lexically normal, for a known folder.
    std::filesystem::path path;
    // Its components (of `path`), when they were taken apart already.
    std::vector<std::string> parts = {};

    friend bool operator==(const Folder &a, const Folder &b)
    {
        return a.kind == b.kind && a.path == b.path;
    }
};

// The paths a word may name.
struct Named
{
    // Any path at all: its start is not known (a parameter, a substitution, another user's
    // tilde), it climbs out of a pattern (".." after a glob), or it passes through another
    // process's root or working folder (`candidates` then holds the path through /proc).
    bool anything = false;
    // Written relative to a folder whose path is not known: `candidates` holds the one relative
    // path, normalised (a ".." that climbs above it stays first).
    bool relative = false;
    // That folder is the working project.
    bool inProject = false;
    // The word was written relative (also when its folder is known and `candidates` absolute).
    bool writtenRelative = false;
    // The paths (absolute unless `relative`): the word's own, and where links on disk, and links
    // a pattern matches, lead.
    std::vector<Components> candidates;
    // A pattern stands in a folder component of some candidate: it may match a link on disk that
    // was not looked at.
    bool patternFolder = false;
    // Part of the word's value is not known (a parameter other than $HOME and $XDG_DATA_HOME, an
    // expansion): it stands as "*" in the candidates.
    bool unknownValue = false;
    // The budget ran out before every link was looked at.
    bool unresolved = false;
};

// The paths `word` may name when the command runs in `folder`. Without `followLast` a link as the
// last component is not followed (a program that acts on the entry itself), unless the word ends
// in "/".
Named nameOf(const ShellSyntax::Word &word, const Folder &folder,
             const BashSafety::DataFolder &dataFolder, JudgingBudget &budget,
             bool followLast = true);

// The same for a literal path (the value of an option written in one word with it).
Named nameOfText(std::string_view text, const Folder &folder, JudgingBudget &budget,
                 bool followLast = true);

// The components of an absolute path, normalised; links on disk are not followed.
Components componentsOf(const std::filesystem::path &path);

// Whether a component is a glob pattern.
bool isPattern(std::string_view component);

// A zsh pattern as fnmatch reads one, matching at least what zsh would match.
std::string asFnmatch(std::string_view pattern);

// Whether `candidate` may name `path` itself or something inside it.
bool mayBeWithin(const Components &candidate, const Components &path);

// Whether `candidate` may name `path` itself or a folder that holds it.
bool mayHold(const Components &candidate, const Components &path);

// Whether `candidate` may name `path` itself.
bool mayBe(const Components &candidate, const Components &path);

// Whether `candidate` may name a home folder `home`, an entry of it, or a folder holding it.
bool mayBeTopOf(const Components &candidate, const Components &home);

} // namespace ondrix::PathNames
