#pragma once
// How the commands that delete, empty, erase or move the shell are read, beside the command risk
// classifier: where a folder move leaves the shell, what a program handed a list of names runs,
// and the forms of disk, trash, archive and awk programs that cannot be undone. Each rule says
// which forms are known to be harmless; every other form counts as one that cannot be undone.
// Pure functions over one simple command's words, except where a function says it reads the file
// system; thread-safe.

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix::Deletions {

// One word of a simple command as the deletion rules read it. A plain value.
struct Word
{
    // The word as the program receives it, near enough: quotes and backslashes dropped.
    std::string text;
    // Nothing in the word is expanded by the shell (no parameter, substitution, =program,
    // brace, glob or tilde), so `text` is exactly what the program receives.
    bool literal = true;
    // The program surely receives it as one word that is no option: a literal not starting
    // with "-", or an expanded word whose known start is no "-".
    bool certainlyOperand = true;
};

// Reads one blank-separated word as written.
Word wordOf(std::string_view raw);

// Whether `word` is an option: "-" followed by more ("-" alone names standard input).
bool isOption(std::string_view word);

// The last component of a path as written, trailing slashes set aside ("/" stays "/").
std::string_view lastPathComponent(std::string_view word);

// Whether `word` is the long option `longOption` or a cluster of short options holding `letter`
// ("-vf" for -f).
bool namesOption(std::string_view word, std::string_view longOption, char letter);

// Whether every option word of `args` (before "--") is in `flags`, or in `valued` with its value
// attached after "=" or in the next word, or a cluster of the letters of `shortFlags` optionally
// ending in one of `shortValued` (whose value is the rest of the word or the next word). Long
// options must be written in full: getopt takes any unique start of one, so an abbreviation may
// stand for any option. A word that may expand to an option counts as an unknown one.
bool onlyKnownOptions(std::span<const Word> args, const std::set<std::string_view> &flags,
                      const std::set<std::string_view> &valued, std::string_view shortFlags = {},
                      std::string_view shortValued = {});

// Whether `c` may make a word a pattern or an expansion in zsh (globs, extended globs, braces,
// tildes): a name holding one may stand for other names.
bool isPatternCharacter(char c);

// Whether `name` moves the shell to another folder: cd, chdir, pushd, popd.
bool movesTheShell(std::string_view name);

// The folder a move goes to, when it is a plain "cd PATH" (options -q, -s, -L and -P allowed)
// whose PATH zsh takes as written: absolute, from a tilde, or starting with "./" or "../". Any
// other relative name is looked up in cdpath first, which an earlier command of the persistent
// shell may have set; chdir, the two-word cd, "cd -", "cd +N" and "cd -N" (the directory stack
// carries over between commands), pushd and popd leave the folder unknown: nothing then.
std::optional<std::string> plainMoveTarget(std::string_view name, std::span<const Word> args);

// Whether env, given `args`, may run its command in another folder (-C, --chdir) or from a
// string: any option other than those known to leave the folder alone.
bool envMayMoveFolder(std::span<const Word> args);

// The program xargs hands its list to ("echo" when none is named), or nothing when the words
// cannot be read for certain: an option xargs's own --help does not list, an abbreviation, or
// a program word that is not literal.
std::optional<std::string> xargsProgram(std::span<const Word> args);

// Whether awk (gawk, mawk, nawk), given `args`, runs code that is not shown harmless: an inline
// program that is not literal, or that may run a command, write a file or load code (any "|",
// ">" or "@", or a call of anything but awk's own text and number functions), or an option not
// known to be harmless. A program file (-f) is read as a script file: it is not judged here.
bool awkRunsUnreadCode(std::span<const Word> args);

// Whether tar, given `args`, deletes what it archives or empties folders before extracting:
// --remove-files and --recursive-unlink in any start getopt would take for them.
bool tarDeletes(std::span<const Word> args);

// Whether find, given `args`, reads its starting points from a file (-files0-from): which
// entries it deletes cannot be read then.
bool findReadsStartsFromFile(std::span<const Word> args);

// Whether the program `name`, given `args`, erases a disk, a partition table or a filesystem,
// or empties the trash: blkdiscard, mkswap and the mkfs family always; wipefs, sgdisk and
// badblocks unless every option is one of their listing or reading ones; cryptsetup unless its
// action is known to keep the data; gio's "trash" with any option but --force, --list or
// --restore (or a location that is no local file), and its "remove" or "rm" of anything but
// plain local files; trash-empty and trash-rm always.
bool erasesDiskOrTrash(std::string_view name, std::span<const Word> args);

// The files gio removes for good ("gio remove"), when every option is known; nothing otherwise
// (and for other gio commands an empty list).
std::optional<std::vector<std::string>> gioRemoved(std::span<const Word> args);

// Whether `path` (written as a command names it) names a device node that is not one of the
// harmless character devices (null, zero, the terminal, standard streams, random sources):
// a disk or partition, in any spelling under /dev.
bool namesDevice(std::string_view path);

// Whether `path` names a device that may hold a disk: one namesDevice() counts, unless it is
// there and is no block device. Reads the file system.
bool mayNameDisk(std::string_view path);

// Whether `path`, absolute, is an existing block device once links are followed. Reads the
// file system.
bool isBlockDevice(const std::filesystem::path &path);

// The files a program replaces or empties: cp's and install's destination (the last operand,
// or the folder of -t), ln's destination when it may replace one (-f, or an option not known
// harmless), tee's files unless it appends. Nothing for other programs. When the options
// cannot be read, every operand counts.
std::vector<std::string> replacedFiles(std::string_view name, std::span<const Word> args);

// Whether crontab, given `args`, replaces or removes the crontab: anything but a listing
// (-l, optionally for a user with -u NAME).
bool crontabReplaces(std::span<const Word> args);

// Whether the shell builtin `name`, given `args`, gives a program name a meaning of its own in
// the persistent shell: an alias or a hashed command (alias NAME=VALUE, hash NAME=PATH). A
// later command's literal program word may then run anything.
bool namesAProgram(std::string_view name, std::span<const Word> args);

// Whether a piece made of the one word `raw` (as written) may move the shell: with AUTO_CD,
// which an earlier command may set, a word naming a folder changes to it. Words that look like
// a path (a "/", a leading "~" or ".") or that expand count.
bool mayChangeToFolder(std::string_view raw);

// Where `target` (a word as written) lies, when that is known without running anything: an
// absolute path, one from the home folder `home` ("~", "$HOME"), or one relative to a known
// folder `cwd`. Links are not followed.
std::optional<std::filesystem::path> placeOf(std::string target, const std::string &home,
                                             const std::optional<std::filesystem::path> &cwd);

// Whether a brace expansion may make other names of `word`.
bool mayExpandBraces(std::string_view word);

// Whether the program or shell word `name` runs another word as a program (nice, env, xargs,
// if, then ...).
bool runsAnotherWord(std::string_view name);

// Whether `name` makes links as its words direct (ln, cp, mv, archives unpacked, git).
bool makesLinks(std::string_view name);

// The simple commands of `text` as the deletion rules read them: split at every ";", "|", "&"
// and line break, inside quotes too (code handed to a shell is read as well), except a "|"
// within a pattern's parentheses in a word. Trimmed; empty ones dropped.
std::vector<std::string> deletionPieces(const std::string &text);

// Whether a word as written is an assignment (NAME=value) where the shell reads those.
bool isAssignmentWord(const std::string &raw);

// Whether a program word as written is literal text once the "(", "{" or "!" before it and the
// brackets after it are set aside; a leading "~/" names the home folder.
bool readsAsProgram(std::string_view raw);

// Whether `name` is awk's (awk, gawk, mawk, nawk).
bool isAwk(std::string_view name);

// The simple commands of `text` split where zsh splits them: at ";", "|", "&" and line breaks
// outside quotes. A piece with an unclosed quote runs to the end.
std::vector<std::string> quotedPieces(std::string_view text);

// Where a redirect in `words[i]` writes, truncating or not: the text after its last ">" (or the
// next word), unless it duplicates or closes a descriptor or opens a process substitution.
std::optional<std::string> redirectTarget(std::span<const std::string> words, size_t i);

} // namespace ondrix::Deletions
