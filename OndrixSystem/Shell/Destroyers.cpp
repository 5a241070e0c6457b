/*
 * Judges from a program's name and its argument words what a shell command could destroy, without
 * running it. damageOf picks a reader by program name; the reader sorts options from operands and
 * returns a Damage, whose targets point at whole argument words and whose texts hold values cut
 * out of a word. When options cannot be read for certain, many readers fall back on unread, which
 * names every word as a target. The functions after damageOf answer separate yes-or-no or lookup
 * questions about the same kind of words. Nothing is remembered between calls except constant
 * tables, and because targets can point into args, the argument words must outlive the result.
 */
#include "OndrixSystem/Shell/Destroyers.h"

#include "OndrixSystem/Process/ProgramRunners.h"
#include "OndrixSystem/Shell/Invocations.h"
#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/OptionWords.h"

#include <algorithm>
#include <set>

namespace ondrix::Destroyers {

namespace {

using OptionWords::Grammar;
using OptionWords::isOption;
using OptionWords::namesOption;
using OptionWords::onlyKnownOptions;
using OptionWords::Parsed;

using Table = Damage::Table;

// The shared answer for a call that destroys nothing: it has no targets, and its table value tells
// it apart from a program nobody knows.
Damage leaves()
{
    Damage damage;
    damage.table = Table::leavesInPlace;
    return damage;
}

// For programs where each operand is lost. It relies on OptionWords::operands without a list of
// valued options, so it suits programs whose options need no separate value word.
Damage everyOperand(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    for (const auto *word : OptionWords::operands(args))
        damage.targets.push_back(word);
    return damage;
}

// Every word: the options of a destroying program were not read for certain.
Damage unread(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    // Marks that the targets are a cautious guess. Option words are among them too, since a path
    // may be hidden in any word once the options are in doubt.
    damage.unread = true;
    for (const auto &word : args)
        damage.targets.push_back(&word);
    return damage;
}

// Adds what the named options were given. A value standing as its own word goes to targets, so the
// caller still has the Word and knows whether it is literal; an attached one, as in
// "--output=log", exists only as part of a word and goes to texts. An option with neither adds
// nothing.
void addValues(Damage &damage, const Parsed &parsed, std::initializer_list<std::string_view> names)
{
    for (const auto *option : parsed.valuesOf(names)) {
        if (option->valueWord)
            damage.targets.push_back(option->valueWord);
        else if (option->value)
            damage.texts.push_back(*option->value);
    }
}

// Programs that leave what their words name in place: the shell's own commands and moves,
// creators, and launchers whose own words are options (their program is judged apart).
bool leavesInPlace(std::string_view program)
{
    // clang-format off
    static const std::set<std::string_view> names = {
        "cd", "pushd", "popd", "dirs", "pwd", "source", ".", "export", "unset", "set", "setopt",
        "unsetopt", "print", "read", "local", "typeset", "declare", "readonly", "integer",
        "float", "true", "false", ":", "exit", "return", "sleep", "wait", "jobs", "fg", "bg",
        "disown", "type", "whence", "where", "which", "rehash", "zmodload", "autoload",
        "emulate", "shift", "getopts", "let", "umask", "ulimit", "trap", "kill", "echo",
        "printf", "test", "[", "eval", "mkdir", "zf_mkdir", "touch", "mkfifo", "mknod",
        "mktemp", "git", "xargs", "parallel", "awk", "gawk", "mawk", "nawk", "sh", "bash",
        "zsh", "dash", "ksh", "man", "whatis", "apropos", "whereis", "ssh", "ping", "grep",
        "zcat", "bzcat", "xzcat", "zstdcat", "lz4cat",
    };
    // clang-format on
    return names.contains(program);
}

// rm's recursive option, alone or in a cluster, before any "--" (GNU rm takes options after the
// operands too, and any unambiguous start of --recursive).
bool removesRecursively(std::span<const Word> args)
{
    // A word that is not literal is passed over here and does not count as the recursive option.
    // The scan runs over operands as well, so "rm dir -r" is found to be recursive.
    for (const auto &word : args) {
        if (!word.literal)
            continue;
        const std::string_view text = word.value;
        if (text == "--")
            return false;
        if (text.starts_with("--")) {
            // The test runs backwards: it asks whether the full name starts with what was typed.
            // So "--rec" counts, while "--recursive=x", being longer than the name, does not.
            if (text.size() > 3 && std::string_view("--recursive").starts_with(text))
                return true;
        } else if (isOption(text) && text.find_first_of("rR") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Covers the programs that remove what they name, and shred. Only rm and zf_rm can be recursive.
// If every operand is skipped, as in "rm ..", the result still has the destroying table but no
// targets.
Damage removal(std::string_view program, std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    // Removing takes away the directory entry, whereas shred overwrites the content behind the
    // name, so it is the one program here without this mark.
    damage.entryItself = program != "shred";
    damage.recursive = (program == "rm" || program == "zf_rm") && removesRecursively(args);
    for (const auto *word : OptionWords::operands(args)) {
        // rm refuses to remove "." and ".." (also as the last part of a longer path).
        if (word->literal && (program == "rm" || program == "rmdir" || program == "zf_rm")) {
            // Looks at the last component alone: in "rm -r build/.. old" the first operand ends in
            // ".." and is skipped, and only "old" becomes a target.
            const auto last = Invocations::lastPathComponent(word->value);
            if (last == "." || last == "..")
                continue;
        }
        damage.targets.push_back(word);
    }
    return damage;
}

// Every operand of truncate is resized, so all are targets. The grammar keeps option values out of
// them: in "truncate -s 0 log" the "0" belongs to -s and only "log" remains. The file of -r is
// likewise left out, as it is only read for its size.
Damage truncation(std::span<const Word> args)
{
    const auto parsed = OptionWords::parse(
        args, Grammar{.shortFlags = "co",
                      .shortValues = "rs",
                      .flags = {"--no-create", "--io-blocks", "--help", "--version"},
                      .values = {"--reference", "--size"}});
    if (parsed.unknown)
        return unread(args);
    Damage damage;
    damage.table = Table::destroys;
    damage.targets = parsed.operands;
    return damage;
}

// cp's, install's and ln's destination (the last operand, or the folder of -t); mv's every
// operand (what it moves goes away, what it moves over is replaced).
Damage copy(std::string_view program, std::span<const Word> args)
{
    // As cp --help, install --help, ln --help and mv --help list them.
    static const Grammar grammar{.shortFlags = "abcCdDfFHilLnPprRsTuvxZ",
                                 .shortValues = "gmoStZ",
                                 .flags = {"--archive",
                                           "--attributes-only",
                                           "--copy-contents",
                                           "--dereference",
                                           "--no-dereference",
                                           "--interactive",
                                           "--link",
                                           "--no-clobber",
                                           "--one-file-system",
                                           "--parents",
                                           "--recursive",
                                           "--remove-destination",
                                           "--strip-trailing-slashes",
                                           "--symbolic-link",
                                           "--no-target-directory",
                                           "--update",
                                           "--verbose",
                                           "--force",
                                           "--backup",
                                           "--debug",
                                           "--compare",
                                           "--directory",
                                           "--preserve-context",
                                           "--preserve-timestamps",
                                           "--strip",
                                           "--symbolic",
                                           "--logical",
                                           "--physical",
                                           "--relative",
                                           "--exchange",
                                           "--no-copy",
                                           "--help",
                                           "--version"},
                                 .values = {"--suffix", "--target-directory", "--mode", "--owner",
                                            "--group", "--strip-program", "--context"},
                                 .optionalValues = {"--backup", "--preserve", "--no-preserve",
                                                    "--reflink", "--sparse", "--update",
                                                    "--context"}};
    const auto parsed = OptionWords::parse(args, grammar);
    // With an unknown option it is unclear which word is its value and which is the last operand,
    // so no destination can be picked and every word counts.
    if (parsed.unknown)
        return unread(args);
    const bool move = program == "mv" || program == "zf_mv";
    // This must come before the destination is worked out, because "ln -s a b" fails when b
    // exists, while "ln -sf a b" replaces it.
    if ((program == "ln" || program == "zf_ln") &&
        !parsed.has({"-f", "--force", "--remove-destination"}))
        return leaves(); // ln replaces nothing without -f
    Damage damage;
    damage.table = Table::destroys;
    // The destination may be a folder, and then what gets replaced is an entry inside it rather
    // than the folder itself.
    damage.intoFolders = true;
    const auto folders = parsed.valuesOf({"-t", "--target-directory"});
    // The sources of a move are lost under their old names, so all operands go in at once. The
    // steps below then only have to add a folder given by -t.
    if (move) {
        damage.entryItself = true;
        damage.targets = parsed.operands;
    }
    // With -t every operand is a source. Returning here keeps the last one from being taken for
    // the destination: "cp -t out a b" gives only "out", and "mv -t out a b" gives a, b and "out".
    if (!folders.empty()) {
        addValues(damage, parsed, {"-t", "--target-directory"});
        return damage;
    }
    // cp and install need two operands before the last one is a destination, so "cp a" yields no
    // target. ln also accepts a single operand, so one is enough for it. For a move the operands
    // are already in the list.
    if (!move && !parsed.operands.empty() &&
        (parsed.operands.size() > 1 || program == "ln" || program == "zf_ln"))
        damage.targets.push_back(parsed.operands.back());
    return damage;
}

// tee empties each file it names before writing, unless it appends. "tee log" makes "log" a
// target; "tee -a log" only adds to what is there.
Damage tee(std::span<const Word> args)
{
    const auto parsed = OptionWords::parse(
        args, Grammar{.shortFlags = "aip",
                      .flags = {"--append", "--ignore-interrupts", "--help", "--version"},
                      .optionalValues = {"--output-error"}});
    if (parsed.unknown)
        return unread(args);
    if (parsed.has({"-a", "--append"}))
        return leaves();
    Damage damage;
    damage.table = Table::destroys;
    damage.targets = parsed.operands;
    return damage;
}

// rsync replaces what it copies over at its destination (the last operand, or every operand
// when it removes the sources); with --delete it deletes what the destination holds beyond the
// source. A remote place ("host:path") lies out of sight.
Damage rsync(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    damage.intoFolders = true;
    bool removesSources = false;
    for (const auto &word : args) {
        // A word that is not literal could expand to --delete, to a remote place or to several
        // words, any of which changes the reading below, so nothing is decided from the rest.
        if (!word.literal)
            return unread(args);
        const std::string_view text = word.value;
        // The prefix takes in --del, --delete and the longer forms such as --delete-after.
        // Deleting reaches below the destination folder, which is why it sets recursive and not
        // just another target.
        if (text.starts_with("--del") || text == "--prune-empty-dirs")
            damage.recursive = true;
        // Two spellings of the same wish, --remove-source-files and --remove-sent-files; either
        // turns the sources into losses too.
        if (text.starts_with("--remove-source") || text.starts_with("--remove-sent"))
            removesSources = true;
    }
    // rsync's options that take a value written apart.
    static const std::set<std::string_view> valued = {"-e",
                                                      "--rsh",
                                                      "-T",
                                                      "--temp-dir",
                                                      "--partial-dir",
                                                      "--backup-dir",
                                                      "--suffix",
                                                      "-B",
                                                      "--block-size",
                                                      "--exclude",
                                                      "--include",
                                                      "--exclude-from",
                                                      "--include-from",
                                                      "--files-from",
                                                      "-f",
                                                      "--filter",
                                                      "--chmod",
                                                      "--chown",
                                                      "--log-file",
                                                      "--password-file",
                                                      "--compare-dest",
                                                      "--copy-dest",
                                                      "--link-dest",
                                                      "--bwlimit",
                                                      "--timeout",
                                                      "--contimeout",
                                                      "--port",
                                                      "--max-size",
                                                      "--min-size",
                                                      "--max-delete",
                                                      "--modify-window",
                                                      "-M",
                                                      "--remote-option",
                                                      "--out-format",
                                                      "--usermap",
                                                      "--groupmap",
                                                      "--iconv",
                                                      "--sockopts",
                                                      "--info",
                                                      "--debug",
                                                      "--stop-after",
                                                      "--stop-at",
                                                      "--write-batch",
                                                      "--only-write-batch",
                                                      "--read-batch",
                                                      "--protocol",
                                                      "--checksum-choice",
                                                      "--cc",
                                                      "--compress-choice",
                                                      "--zc",
                                                      "--compress-level",
                                                      "--zl",
                                                      "--skip-compress",
                                                      "--outbuf",
                                                      "--address",
                                                      "--sockopts"};
    // Without the list of valued options, "rsync a b --exclude x" would end in the operand "x",
    // and that would be taken for the destination instead of "b". An option that takes a separate
    // value therefore has to be in the list.
    const auto operands = OptionWords::operands(args, valued);
    if (operands.empty())
        return damage;
    // By default only the destination is written over. When sources are removed, the operand list
    // already holds both the sources and the destination.
    if (removesSources)
        damage.targets = operands;
    else
        damage.targets.push_back(operands.back());
    // A colon before the first slash marks a remote place. "host:dir/x" has its colon at 4 and
    // slash at 8, so it goes; "./a:b" has its slash at 1 and colon at 3, so it stays. With no
    // slash find returns npos, the largest value, so "host:x" goes too.
    std::erase_if(damage.targets, [](const Word *word) {
        const auto colon = word->value.find(':');
        return colon != std::string::npos && colon < word->value.find('/');
    });
    // This has to follow the erasing above: an empty list now means every place that could lose
    // files was remote. Without this mark the result would look the same as a call with nothing to
    // lose.
    if (damage.targets.empty() && (removesSources || damage.recursive))
        damage.outOfSight = true; // deleting on a remote place
    return damage;
}

// dd writes over of=FILE.
Damage dd(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    for (const auto &word : args) {
        // Only the beginning of such a word can be relied on. One beginning with "if=" or "bs="
        // cannot turn out to be an of= operand, so "if=$src" does no harm to the reading; any
        // other may be one and sets unread.
        if (!word.literal) {
            if (!word.known.starts_with("if=") && !word.known.starts_with("bs="))
                damage.unread = true;
            continue;
        }
        // The path is only part of the word, so it goes to texts: "of=disk.img" gives "disk.img"
        // after its first three characters are cut off.
        if (word.value.starts_with("of="))
            damage.texts.push_back(word.value.substr(3));
    }
    return damage;
}

// Whether a sed script writes a file or runs a command: its "w", "W" and "e" commands, and the
// "w" and "e" flags of "s". Anything it cannot read counts as one.
bool sedScriptWrites(std::string_view script)
{
    // The position shared by the three helpers and the main loop. Each round skips separators,
    // then the addresses, then reads one command letter and whatever belongs to it, so every
    // branch must leave the position where the next command can begin.
    size_t i = 0;
    // Braces count as separators, like blanks and semicolons, so the commands inside a block are
    // read one after another as if there were no block.
    auto skipBlanks = [&] {
        while (i < script.size() && (script[i] == ' ' || script[i] == '\t' || script[i] == ';' ||
                                     script[i] == '\n' || script[i] == '}' || script[i] == '{'))
            ++i;
    };
    // Expects the position just after an opening delimiter and leaves it just after the closing
    // one. It returns false when no closing delimiter is found, which the callers take as an
    // unreadable script.
    auto skipDelimited = [&](char delimiter) {
        // From the character after the delimiter to the next unescaped one.
        while (i < script.size() && script[i] != delimiter) {
            // Steps over the backslash and the character it escapes, so "\/" does not end a part.
            // A backslash at the very end moves the position one past the size, which is why the
            // check below uses >= and not ==.
            if (script[i] == '\\')
                ++i;
            ++i;
        }
        if (i >= script.size())
            return false;
        ++i;
        return true;
    };
    // Stops on the newline itself, which skipBlanks then passes at the start of the next round.
    auto skipLine = [&] {
        while (i < script.size() && script[i] != '\n')
            ++i;
    };
    while (true) {
        skipBlanks();
        // The whole script was read without meeting a writing or running command; this is one of
        // the two ways to get false.
        if (i >= script.size())
            return false;
        // Addresses: numbers, $, /regex/, \cregexc, first~step, "," and "!".
        while (i < script.size()) {
            const char c = script[i];
            if ((c >= '0' && c <= '9') || c == '$' || c == ',' || c == '~' || c == '!' ||
                c == ' ' || c == '+') {
                ++i;
            } else if (c == '/') {
                ++i;
                if (!skipDelimited('/'))
                    return true;
            } else if (c == '\\' && i + 1 < script.size()) {
                // The character after the backslash is the delimiter, so in "\,a/b,d" the address
                // runs to the second comma, the slash inside is plain text, and "d" is read as the
                // command.
                const char delimiter = script[i + 1];
                i += 2;
                if (!skipDelimited(delimiter))
                    return true;
            } else {
                break;
            }
        }
        // Addresses with no command after them hold nothing that writes.
        if (i >= script.size())
            return false;
        const char command = script[i++];
        switch (command) {
        case 'w':
        case 'W':
        case 'e':
            return true;
        case 's':
        case 'y': {
            // Two delimited parts; s has flags after them up to the command's end.
            if (i >= script.size())
                return true;
            // Any character may be the delimiter. For "s/a/b/w out" it is the slash: the first
            // skip passes "a/", the second "b/", and the position then stands on the flag "w".
            const char delimiter = script[i++];
            if (!skipDelimited(delimiter) || !skipDelimited(delimiter))
                return true;
            // Only s has flags. The loop stops at the separator without consuming it, so in
            // "s/a/b/g;p" the "g" is passed as a flag and "p" is read as the next command.
            while (command == 's' && i < script.size() && script[i] != ';' && script[i] != '\n' &&
                   script[i] != '}') {
                if (script[i] == 'w' || script[i] == 'e')
                    return true;
                ++i;
            }
            break;
        }
        case 'a':
        case 'i':
        case 'c':
        case 'r':
        case 'R':
        case 'b':
        case 't':
        case 'T':
        case ':':
        case 'q':
        case 'Q':
        case 'l':
        case 'L':
            skipLine(); // text, a file read, a label or an exit code: to the line's end
            break;
        case 'd':
        case 'D':
        case 'p':
        case 'P':
        case 'n':
        case 'N':
        case 'g':
        case 'G':
        case 'h':
        case 'H':
        case 'x':
        case 'z':
        case '=':
        case 'F':
        case '#':
            // A comment runs to the end of its line, and letters in it must not be read as
            // commands. The other commands in this group are a single letter, so the position is
            // already right.
            if (command == '#')
                skipLine();
            break;
        // An unfamiliar letter means the reading can no longer be followed, so the script counts
        // as one that writes.
        default:
            return true;
        }
    }
}

// sed rewrites its files with -i; a script may write files or run commands of its own.
Damage sed(std::span<const Word> args)
{
    static const Grammar grammar{.shortFlags = "nrEsuzb",
                                 .shortValues = "efl",
                                 .shortOptionalValues = "i",
                                 .flags = {"--quiet", "--silent", "--debug", "--posix",
                                           "--regexp-extended", "--separate", "--sandbox",
                                           "--unbuffered", "--null-data", "--zero-terminated",
                                           "--follow-symlinks", "--binary", "--help", "--version"},
                                 .values = {"--expression", "--file", "--line-length"},
                                 .optionalValues = {"--in-place"}};
    const auto parsed = OptionWords::parse(args, grammar);
    if (parsed.unknown)
        return unread(args);
    // A copy, because the first operand may turn out to be the script and is then taken off the
    // list of files.
    std::vector<const Word *> files = parsed.operands;
    std::vector<std::string> scripts;
    for (const auto *option : parsed.valuesOf({"-e", "--expression"})) {
        // The script is only known once the shell has expanded it, so it may hold a writing
        // command.
        if (option->valueWord && !option->valueWord->literal)
            return unread(args);
        if (option->value)
            scripts.push_back(*option->value);
    }
    // Without -e or -f, sed takes its first operand as the script. In "sed -i s/a/b/ notes" the
    // operands are "s/a/b/" and "notes"; the first moves to scripts and only "notes" stays a file.
    if (scripts.empty() && !parsed.has({"-f", "--file"})) {
        if (files.empty())
            return leaves();
        if (!files.front()->literal)
            return unread(args);
        scripts.push_back(files.front()->value);
        files.erase(files.begin());
    }
    // Checked before -i is looked at, because a "w" command writes its file even when sed
    // otherwise only prints.
    for (const auto &script : scripts) {
        if (sedScriptWrites(script))
            return unread(args);
    }
    // Without -i the edited text goes to standard output and the input files stay as they were.
    if (!parsed.has({"-i", "--in-place"}))
        return leaves();
    Damage damage;
    damage.table = Table::destroys;
    damage.targets = files;
    return damage;
}

// A reading program's form that writes: the values of `written` options, or the operands from
// `firstWritten` on; any option its grammar does not know may be one that writes.
Damage writingReader(std::span<const Word> args, const Grammar &grammar,
                     std::initializer_list<std::string_view> written, size_t firstWritten,
                     std::initializer_list<std::string_view> intoFolder = {})
{
    // The written and intoFolder names must be known to the grammar as options with values;
    // otherwise the parse reports them as unknown and every word becomes a target.
    const auto parsed = OptionWords::parse(args, grammar);
    if (parsed.unknown)
        return unread(args);
    Damage damage;
    damage.table = Table::destroys;
    addValues(damage, parsed, written);
    // firstWritten is an index into the operands. With 1, "uniq in out" gives "out" and "uniq in"
    // gives nothing; callers pass SIZE_MAX when no operand is ever written, and the loop then does
    // not run.
    for (size_t i = firstWritten; i < parsed.operands.size(); ++i)
        damage.targets.push_back(parsed.operands[i]);
    // For options that name a folder to write into, such as wget's -P. They are kept apart from
    // written because they change how the result's targets are to be taken.
    if (intoFolder.size() > 0 && parsed.has(intoFolder)) {
        damage.intoFolders = true;
        addValues(damage, parsed, intoFolder);
    }
    // Nothing was written, so the call is plain reading. This has to come last, after both kinds
    // of option and the operands had their chance to add something.
    if (damage.targets.empty() && damage.texts.empty())
        damage.table = Table::leavesInPlace;
    return damage;
}

// The grammar of a reading program's table, with the writing options added.
Grammar readingGrammar(std::string_view program, std::string_view shortValues,
                       std::initializer_list<std::string_view> values,
                       std::initializer_list<std::string_view> flags = {})
{
    // Starts from the options already listed for the program and adds the ones passed in. The
    // listed values are copied, so the shared table does not change, and a program without a table
    // gets only the additions.
    Grammar grammar;
    if (const auto *table = OptionTables::table(program)) {
        grammar.shortFlags = table->shortFlags;
        grammar.shortValues = table->shortValues;
        grammar.flags = table->flags;
        grammar.values = table->values;
        grammar.optionalValues = table->optionalValues;
    }
    grammar.shortValues += shortValues;
    grammar.values.insert(values.begin(), values.end());
    grammar.flags.insert(flags.begin(), flags.end());
    return grammar;
}

// The gzip family replaces each input file with its result, so operands are lost unless an option
// says otherwise. The words are read from left to right and the first deciding option settles it:
// "gzip -9 log" loses "log", "gzip -k log" does not, and "zstd log" needs --rm to lose it.
Damage compressor(std::string_view program, std::span<const Word> args)
{
    // zstd and lz4 keep their input unless told to remove it.
    const bool keepsByDefault = program == "zstd" || program == "lz4" || program == "unzstd";
    for (const auto &word : args) {
        // An expanded word might be an option that changes the answer, unless it is certain to be
        // an operand; then it decides nothing here and everyOperand picks it up later.
        if (!word.literal) {
            if (!word.isCertainlyOperand())
                return unread(args);
            continue;
        }
        const std::string_view text = word.value;
        if (text == "--")
            break;
        // These options send the output elsewhere, keep the input, or only test or list it. The
        // short ones are also found inside a cluster, as in "-dc"; long options are kept out of
        // that search, since their names contain the same letters.
        if (text == "--stdout" || text == "--to-stdout" || text == "--keep" || text == "--test" ||
            text == "--list" ||
            (text.starts_with("-") && !text.starts_with("--") &&
             text.find_first_of("ckltK") != std::string_view::npos))
            return leaves();
        if (keepsByDefault && text == "--rm")
            return everyOperand(args);
    }
    if (keepsByDefault)
        return leaves();
    return everyOperand(args);
}

// zip changes its archive, the first operand, and with -m also removes the files it packed. "zip
// -r out.zip dir" gives "out.zip", while "zip -rm out.zip dir" gives both operands.
Damage zip(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    bool moves = false;
    for (const auto &word : args) {
        if (!word.literal && !word.isCertainlyOperand())
            return unread(args);
        const std::string_view text = word.value;
        if (text == "--move" || (text.starts_with("-") && !text.starts_with("--") &&
                                 text.find('m') != std::string_view::npos))
            moves = true;
    }
    // The listed options take a separate value. Left out, a value placed before the archive would
    // become the first operand and be reported in its place.
    const auto operands = OptionWords::operands(
        args, {"-b", "-n", "-t", "-tt", "-x", "-i", "-P", "-Z", "-O", "--out"});
    if (operands.empty())
        return damage;
    if (moves)
        damage.targets = operands;
    else
        damage.targets.push_back(operands.front()); // the archive
    return damage;
}

// tar writes its archive (-f) when it creates, appends or updates, and extracts over what the
// folder (-C) holds.
Damage tar(std::span<const Word> args)
{
    Damage damage;
    damage.table = Table::destroys;
    bool writes = false;
    bool extracts = false;
    // An index loop, because -f and -C take the word after them: moving the index on keeps that
    // value from being read as letters of its own.
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal) {
            // An expansion may bring in options such as --delete, so only a certain operand can be
            // passed over.
            if (!word.isCertainlyOperand())
                return unread(args);
            continue;
        }
        std::string_view text = word.value;
        // In the old form, as in "tar xf a.tar", the first word is a cluster of letters without a
        // dash. Only the first word can be one; later words without a dash are members or files to
        // pack.
        const bool oldStyle = i == 0 && !text.starts_with('-');
        if (text.starts_with("--")) {
            // Cuts at the equals sign. Without one, find returns npos and substr keeps the whole
            // word.
            const auto name = text.substr(0, text.find('='));
            writes = writes || name == "--create" || name == "--append" || name == "--update" ||
                     name == "--concatenate" || name == "--delete";
            extracts = extracts || name == "--extract" || name == "--get";
            if (name == "--file" || name == "--directory") {
                if (text.find('=') != std::string_view::npos)
                    damage.texts.push_back(std::string(text.substr(text.find('=') + 1)));
                else if (i + 1 < args.size())
                    damage.targets.push_back(&args[++i]);
            }
            continue;
        }
        if (!oldStyle && !isOption(text))
            continue;
        // Drops the dash, so that the loop below sees only letters in both the old and the dashed
        // form.
        if (!oldStyle)
            text.remove_prefix(1);
        for (size_t j = 0; j < text.size(); ++j) {
            const char letter = text[j];
            writes = writes || letter == 'c' || letter == 'r' || letter == 'u' || letter == 'A';
            extracts = extracts || letter == 'x';
            // The letters that take a value. How they find it depends on the form of the cluster,
            // which the two cases below keep apart.
            if (letter == 'f' || letter == 'C') {
                // In the dashed form the rest of the cluster is the value: "-xfa.tar" gives
                // "a.tar". The loop has to stop here, or the letters of the file name would be
                // read as options.
                if (!oldStyle && j + 1 < text.size()) {
                    damage.texts.push_back(std::string(text.substr(j + 1)));
                    break;
                }
                if (i + 1 < args.size())
                    damage.targets.push_back(&args[++i]);
                // An old-style cluster goes on after a valued letter, and its values follow in
                // order: in "tar xfC a.tar out" the f takes "a.tar" and the C takes "out".
                if (!oldStyle)
                    break;
            }
        }
    }
    // The values of -f and -C were collected before it was known what tar does. When it only lists
    // or compares, they are dropped here with the whole result.
    if (!writes && !extracts)
        return leaves();
    damage.intoFolders = extracts;
    return damage;
}

// cmake -E: the commands that remove, rename or copy over what they name.
Damage cmakeTool(std::span<const Word> args)
{
    // Only the -E tool mode can be read from its words. Any other use of cmake may build or
    // install, so it counts as unread.
    if (args.empty() || !args[0].literal || args[0].value != "-E")
        return unread(args);
    if (args.size() < 2 || !args[1].literal)
        return unread(args);
    const std::string_view command = args[1].value;
    const auto rest = args.subspan(2);
    // Each operand disappears under its name. remove is the one not marked recursive, as it takes
    // files and not folders with their content.
    if (command == "remove" || command == "remove_directory" || command == "rm" ||
        command == "rename") {
        Damage damage = everyOperand(rest);
        damage.recursive = command != "remove";
        damage.entryItself = true;
        return damage;
    }
    if (command == "copy" || command == "copy_if_different" || command == "copy_directory" ||
        command == "copy_directory_if_different" || command == "create_symlink" ||
        command == "create_hardlink") {
        Damage damage;
        damage.table = Table::destroys;
        damage.intoFolders = true;
        const auto operands = OptionWords::operands(rest);
        // The last operand is the destination, and the earlier ones are only read: "copy a b out"
        // gives "out".
        if (!operands.empty())
            damage.targets.push_back(operands.back());
        return damage;
    }
    static const std::set<std::string_view> kLeaving = {
        "echo",      "echo_append", "make_directory", "touch",         "touch_nocreate", "sha1sum",
        "sha256sum", "md5sum",      "sha512sum",      "compare_files", "capabilities",   "cat",
        "true",      "false",       "environment",    "help",          "sleep"};
    // The tools listed above leave existing files alone. An unlisted one might not, so it is not
    // assumed to be harmless.
    return kLeaving.contains(command) ? leaves() : unread(args);
}

// The first word is gio's own subcommand and decides everything. Later words are read without it,
// so that it is never taken for an operand.
Damage gio(std::span<const Word> args)
{
    if (args.empty())
        return leaves();
    if (!args[0].literal)
        return unread(args);
    const std::string_view command = args[0].value;
    const auto rest = args.subspan(1);
    if (command == "remove" || command == "rm") {
        // An option outside this short list may take a value or change the meaning, so all the
        // remaining words become targets.
        if (!onlyKnownOptions(rest, {"-f", "--force"}, {}))
            return unread(rest);
        Damage damage = everyOperand(rest);
        damage.entryItself = true;
        return damage;
    }
    if (command == "move" || command == "mv") {
        // Both ends of a move lose something: the sources go away and the destination may be
        // replaced, so all operands count.
        Damage damage = everyOperand(rest);
        damage.intoFolders = true;
        return damage;
    }
    if (command == "copy" || command == "cp" || command == "save") {
        Damage damage;
        damage.table = Table::destroys;
        // save writes the one file it names, while copy may be given a folder and then writes
        // inside it.
        damage.intoFolders = command != "save";
        const auto operands = OptionWords::operands(rest);
        if (!operands.empty())
            damage.targets.push_back(operands.back());
        return damage;
    }
    return leaves(); // trash (the trash keeps it), info, list, open, mount ...
}

} // namespace

// The entry point: the first matching name decides. Programs with a writing form must be tested
// before the OptionTables lookup further down, because any program with a table there is answered
// as leaving its files in place. A new writing option for sort or curl therefore belongs in its
// branch here.
Damage damageOf(std::string_view program, std::span<const Word> args)
{
    if (program == "rm" || program == "rmdir" || program == "unlink" || program == "shred" ||
        program == "zf_rm" || program == "zf_rmdir")
        return removal(program, args);
    if (program == "truncate")
        return truncation(args);
    if (program == "cp" || program == "install" || program == "ln" || program == "mv" ||
        program == "zf_mv" || program == "zf_ln")
        return copy(program, args);
    if (program == "tee")
        return tee(args);
    if (program == "rsync")
        return rsync(args);
    if (program == "dd")
        return dd(args);
    if (program == "sed")
        return sed(args);
    if (program == "sort") {
        // Built on the first call and reused. The options added here must include the writing ones
        // that the shared table does not list.
        static const Grammar grammar = readingGrammar(
            "sort", "oT", {"--output", "--temporary-directory", "--compress-program"});
        return writingReader(args, grammar, {"-o", "--output"}, SIZE_MAX);
    }
    if (program == "uniq") {
        static const Grammar grammar = readingGrammar("uniq", "", {});
        // uniq takes an input and then an output file, so the operands from the second on are
        // written.
        return writingReader(args, grammar, {}, 1);
    }
    if (program == "xxd") {
        static const Grammar grammar = readingGrammar("xxd", "", {});
        return writingReader(args, grammar, {}, 1);
    }
    if (program == "tree") {
        static const Grammar grammar = readingGrammar("tree", "o", {});
        return writingReader(args, grammar, {"-o"}, SIZE_MAX);
    }
    if (program == "less") {
        static const Grammar grammar = readingGrammar("less", "oOk", {"--log-file", "--LOG-FILE"});
        return writingReader(args, grammar, {"-o", "-O", "--log-file", "--LOG-FILE"}, SIZE_MAX);
    }
    if (program == "curl") {
        static const Grammar grammar = readingGrammar(
            "curl", "oDcKTdFb",
            {"--dump-header",    "--cookie-jar",  "--trace",  "--trace-ascii", "--stderr",
             "--libcurl",        "--etag-save",   "--hsts",   "--alt-svc",     "--output-dir",
             "--config",         "--upload-file", "--data",   "--data-binary", "--data-raw",
             "--data-urlencode", "--form",        "--cookie", "--json",        "--url-query"},
            {"--remote-name", "--remote-name-all", "--remote-header-name"});
        // Only options whose value curl writes are listed as written. Those it reads, such as
        // --config or --data, are in the grammar merely so that their values are recognised. The
        // folder of --output-dir is handed over separately.
        return writingReader(args, grammar,
                             {"-o", "--output", "-D", "--dump-header", "-c", "--cookie-jar",
                              "--trace", "--trace-ascii", "--stderr", "--libcurl", "--etag-save",
                              "--hsts", "--alt-svc"},
                             SIZE_MAX, {"--output-dir"});
    }
    if (program == "wget") {
        static const Grammar grammar = readingGrammar(
            "wget", "OoaPi",
            {"--output-file", "--append-output", "--directory-prefix", "--input-file",
             "--save-cookies", "--load-cookies", "--post-file", "--body-file"});
        return writingReader(args, grammar,
                             {"-O", "--output-document", "-o", "--output-file", "--save-cookies"},
                             SIZE_MAX, {"-P", "--directory-prefix"});
    }
    if (program == "http") {
        static const Grammar grammar =
            readingGrammar("http", "o", {"--output", "--session"}, {"--download"});
        // A session file is saved again after the request, so --session counts as written along
        // with the output file.
        return writingReader(args, grammar, {"-o", "--output", "--session"}, SIZE_MAX);
    }
    if (program == "yq") {
        // yq prints its result unless told to edit in place. With -i every operand counts, the
        // expression included.
        for (const auto &word : args) {
            if (word.literal &&
                (word.value == "-i" || word.value == "--inplace" || word.value == "--in-place"))
                return everyOperand(args);
        }
        return leaves();
    }
    if (program == "gzip" || program == "gunzip" || program == "bzip2" || program == "bunzip2" ||
        program == "xz" || program == "unxz" || program == "lzma" || program == "unlzma" ||
        program == "zstd" || program == "unzstd" || program == "lz4" || program == "compress" ||
        program == "uncompress" || program == "pigz" || program == "pbzip2" || program == "lzip")
        return compressor(program, args);
    if (program == "zip")
        return zip(args);
    if (program == "tar" || program == "bsdtar")
        return tar(args);
    if (program == "cmake")
        return cmakeTool(args);
    if (program == "gio")
        return gio(args);
    if (program == "time") {
        Damage damage;
        damage.table = Table::destroys;
        const auto parsed = OptionWords::parse(
            args, Grammar{.shortFlags = "pvaq",
                          .shortValues = "fo",
                          .flags = {"--portability", "--verbose", "--append", "--quiet"},
                          .values = {"--format", "--output"}});
        addValues(damage, parsed, {"-o", "--output"});
        // Appending adds to the report file and loses nothing of it, so the word just added is
        // taken out again.
        if (parsed.has({"-a", "--append"}))
            damage.targets.clear();
        return damage;
    }
    if (program == "find")
        return leaves(); // judged by what it deletes (findDeletes) and writes (-fprint ...)
    if (leavesInPlace(program) || OptionTables::table(program))
        return leaves();
    // A launcher whose options are known: its own words are options and operands of its own.
    if (ProgramRunners::kindOf(program) == ProgramRunners::Kind::launcher) {
        // programAt works on its own argument type, so each word is handed over as its text plus
        // whether that text is literal.
        std::vector<ProgramRunners::Argument> arguments;
        for (const auto &word : args)
            arguments.push_back({word.value, word.literal});
        // The launched program was found, so the launcher itself destroys nothing. If it cannot be
        // found, control goes on to the unknown result below.
        if (ProgramRunners::programAt(program, arguments))
            return leaves();
    }
    // For a program nobody here knows, every word is named but the table says unknown, so the
    // caller can tell this from a program known to destroy.
    Damage damage;
    damage.table = Table::unknown;
    for (const auto &word : args)
        damage.targets.push_back(&word);
    return damage;
}

namespace {

// Finds calls that wipe a device or empty the trash, where no copy remains. For the disk tools the
// harmless options are listed instead of the harmful ones, so an option that is not listed makes
// the answer true.
bool erasesDiskOrTrash(std::string_view name, std::span<const Word> args)
{
    // The prefix covers the helpers for single file systems, such as mkfs.ext4, along with mkfs
    // itself.
    if (name == "blkdiscard" || name == "mkswap" || name.starts_with("mkfs") || name == "mke2fs" ||
        name == "mkdosfs" || name == "mkntfs" || name == "mkexfatfs" || name == "mkudffs" ||
        name == "trash-empty" || name == "trash-rm")
        return true;
    // Plain "wipefs" with a device only lists signatures. Its erasing options, -a among them, are
    // missing from these lists, so using one gives true.
    if (name == "wipefs")
        return !onlyKnownOptions(
            args, {"--noheadings", "--json", "--no-act", "--parsable", "--help", "--version"},
            {"--output", "--types"}, "iJnphV", "Ot");
    if (name == "sgdisk")
        return !onlyKnownOptions(args,
                                 {"--print", "--verify", "--list-types", "--version", "--help",
                                  "--usage", "--print-mbr"},
                                 {"--info"}, "pvLVO?", "i");
    // The default test only reads. The options for the writing tests, -w and -n, are missing from
    // both lists and so give true.
    if (name == "badblocks")
        return !onlyKnownOptions(args, {}, {}, "svBX", "bioctdep");
    if (name == "cryptsetup") {
        // clang-format off
        static const std::set<std::string_view> kKeeping = {
            "open", "luksOpen", "close", "luksClose", "status", "luksDump", "luksUUID", "isLuks",
            "luksAddKey", "benchmark", "tcryptDump", "bitlkDump", "fvault2Dump", "luksSuspend",
            "luksResume", "luksHeaderBackup", "refresh",
        };
        // clang-format on
        for (const auto &word : args) {
            // The action may be hidden in this word, so it is taken to be a destroying one.
            if (!word.literal)
                return true;
            if (word.value == "--help" || word.value == "--version" || word.value == "-V")
                return false;
            // The first word that is not an option is the action, and it settles the answer:
            // "cryptsetup status x" gives false, and "cryptsetup luksFormat x" gives true because
            // luksFormat is not in the set.
            if (!isOption(word.value))
                return !kKeeping.contains(word.value);
        }
        return false;
    }
    if (name == "gio" && !args.empty()) {
        if (!args[0].literal)
            return true;
        if (args[0].value == "trash") {
            const auto rest = args.subspan(1);
            // Two separate lists, so --restore is accepted only on its own and not together with
            // --force. --empty is in neither list and gives true.
            const bool known = onlyKnownOptions(rest, {"-f", "--force", "--list"}, {}) ||
                               onlyKnownOptions(rest, {"--restore"}, {});
            if (!known)
                return true;
            // trash:// locations are what the trash holds: trashing them deletes them.
            return std::any_of(rest.begin(), rest.end(), [](const Word &word) {
                return !isOption(word.value) && word.value.find(':') != std::string::npos;
            });
        }
        if (args[0].value == "remove" || args[0].value == "rm") {
            const auto rest = args.subspan(1);
            if (!onlyKnownOptions(rest, {"-f", "--force"}, {}))
                return true;
            const auto removed = OptionWords::operands(rest);
            return std::any_of(removed.begin(), removed.end(), [](const Word *word) {
                return word->value.find(':') != std::string::npos;
            });
        }
    }
    return false;
}

// Everything except a plain listing counts as replacing the user's table, including crontab
// without arguments, which reads a new one from standard input.
bool crontabReplaces(std::span<const Word> args)
{
    size_t i = 0;
    // Steps over "-u NAME". The size check makes sure the name is there, so a lone "-u" is not
    // skipped and ends up counting as replacing.
    if (i + 1 < args.size() && args[i].value == "-u" && args[i].literal)
        i += 2;
    // Exactly one word may remain, and it must be -l. For "-u bob -l" the index is 2 and the size
    // 3, so the call is a listing; for "-l -r" two words remain and the answer is true.
    return !(i + 1 == args.size() && args[i].literal && args[i].value == "-l");
}

// tar's --remove-files and --recursive-unlink, in any start getopt would take for them.
bool tarDeletes(std::span<const Word> args)
{
    return std::any_of(args.begin(), args.end(), [](const Word &word) {
        if (!word.literal && !word.isCertainlyOperand())
            return true;
        // Drops an attached value before comparing names; without an equals sign the whole word
        // stays.
        const auto option = std::string_view(word.value).substr(0, word.value.find('='));
        // Needs at least two letters after the dashes. This also keeps a bare "--" out, which
        // would otherwise pass as the start of both names.
        if (!option.starts_with("--") || option.size() < 4)
            return false;
        return std::string_view("--remove-files").starts_with(option) ||
               std::string_view("--recursive-unlink").starts_with(option);
    });
}

} // namespace

// Collects the cases where a command has to be treated as final whatever files it names. It looks
// only at program and words; damageOf is not consulted, so a command can be reported by both.
bool cannotBeUndone(std::string_view program, std::span<const Word> args)
{
    if (erasesDiskOrTrash(program, args))
        return true;
    // shred overwrites the data itself, so no removed entry could be brought back. Without
    // arguments it has nothing to work on.
    if (program == "shred" && !args.empty())
        return true;
    if (program == "crontab" && crontabReplaces(args))
        return true;
    if ((program == "tar" || program == "bsdtar") && tarDeletes(args))
        return true;
    // An alias or a hashed name gives a later command's literal program word any meaning.
    if (program == "alias" || program == "hash") {
        // Only a definition has an equals sign: "alias ll=ls" counts and "alias ll" merely shows
        // one. An expanded word could contain a definition, so it counts as well.
        return std::any_of(args.begin(), args.end(), [](const Word &word) {
            return !word.literal || word.value.find('=') != std::string::npos;
        });
    }
    if (program == "find") {
        // With -files0-from the starting points come from a file's content, so they cannot be
        // learned from the words, and a deletion there has no known bounds.
        const bool startsFromFile = std::any_of(args.begin(), args.end(), [](const Word &word) {
            return word.value.starts_with("-files0");
        });
        // The callback denies that any program only reads, so here every -exec counts as deleting,
        // not just those with a known destroyer.
        if (startsFromFile && findDeletes(args, [](std::string_view) { return false; }))
            return true;
    }
    return false;
}

// Tells which program xargs or parallel will run on its list, without its folder. nullopt means
// the options could not be read for certain, which the caller must keep apart from "echo", the
// program xargs runs when none is named.
std::optional<std::string> listProgram(std::string_view program, std::span<const Word> args)
{
    if (program == "parallel") {
        // Its own options are many: only the plain form "parallel PROGRAM ..." is read.
        if (args.empty() || !args[0].literal || isOption(args[0].value) ||
            args[0].value.starts_with(":::"))
            return std::nullopt;
        return std::string(Invocations::lastPathComponent(args[0].value));
    }
    // As xargs --help lists them (GNU findutils).
    static const std::set<std::string_view> kFlags = {
        "--null",    "--open-tty", "--interactive", "--no-run-if-empty", "--show-limits",
        "--verbose", "--exit",     "--help",        "--version",
    };
    static const std::set<std::string_view> kValued = {
        "--arg-file",  "--delimiter", "--max-args",
        "--max-procs", "--max-chars", "--process-slot-var",
    };
    // Long options whose value may only be attached ("--eof=END").
    static const std::set<std::string_view> kOptionalValue = {"--eof", "--replace", "--max-lines"};
    constexpr std::string_view kShortFlags = "0oprtx";
    constexpr std::string_view kShortValued = "adEILnPs";
    // -e, -i and -l take their value only attached.
    constexpr std::string_view kShortOptional = "eil";
    // The walk must step over every option value correctly, because the first word left over is
    // taken for the program.
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal)
            return std::nullopt;
        const std::string_view text = word.value;
        if (text == "--") {
            if (i + 1 >= args.size())
                return std::string("echo");
            if (!args[i + 1].literal)
                return std::nullopt;
            return std::string(Invocations::lastPathComponent(args[i + 1].value));
        }
        // The first word that is neither an option nor an option's value: for "xargs -n 1 /bin/rm
        // -f" this is "/bin/rm", and "rm" is returned. The words after it belong to that program.
        if (!isOption(text))
            return std::string(Invocations::lastPathComponent(text));
        if (text.starts_with("--")) {
            const auto equals = text.find('=');
            const auto option = text.substr(0, equals);
            // An optional value can only be attached, so a bare "--replace" takes nothing from the
            // next word.
            if (equals == std::string_view::npos &&
                (kFlags.contains(option) || kOptionalValue.contains(option)))
                continue;
            // Without an equals sign the value is the next word and is skipped: "--max-args 2 rm"
            // moves past the "2", while "--max-args=2 rm" has nothing to skip.
            if (kValued.contains(option)) {
                if (equals == std::string_view::npos)
                    ++i;
                continue;
            }
            if (equals != std::string_view::npos && kOptionalValue.contains(option))
                continue;
            // Unlisted or shortened long options end the reading, since it is unclear whether the
            // next word would be a value.
            return std::nullopt;
        }
        for (size_t j = 1; j < text.size(); ++j) {
            const char letter = text[j];
            // The rest of the cluster is the value, or the next word when the letter is last. In
            // "-0n1 rm" the "1" is attached and nothing is skipped; in "-0n 1 rm" the n is last
            // and the "1" is passed over.
            if (kShortValued.find(letter) != std::string_view::npos) {
                if (j + 1 == text.size())
                    ++i;
                break;
            }
            // Whatever follows such a letter is its attached value, so the cluster ends here and
            // the next word is left alone.
            if (kShortOptional.find(letter) != std::string_view::npos)
                break;
            if (kShortFlags.find(letter) == std::string_view::npos)
                return std::nullopt;
        }
    }
    return std::string("echo");
}

// Decides by name alone, without looking at arguments, so true only means the program can delete
// or run something. A program known to run others counts too, as what it runs may delete.
bool deletesOrRuns(std::string_view program)
{
    static const std::set<std::string_view> kDeleting = {
        "rm",    "rmdir",   "unlink", "shred", "truncate", "mv",      "rsync",    "dd",
        "cp",    "install", "ln",     "tee",   "sed",      "gzip",    "bzip2",    "xz",
        "zip",   "tar",     "find",   "git",   "gio",      "crontab", "trash-rm", "trash-empty",
        "zf_rm", "zf_mv",   "cmake",  "xargs", "parallel"};
    return kDeleting.contains(program) || ProgramRunners::runsAnotherProgram(program);
}

// Looks for -delete, or for an -exec kind of action whose program the caller does not vouch for.
// The reads callback gets the program's name and returns true when it only reads; it is called
// without a null check. With a callback that accepts grep, "-exec grep x" passes and "-exec rm"
// gives true.
bool findDeletes(std::span<const Word> args, bool (*reads)(std::string_view program))
{
    static const std::set<std::string_view> kExec = {"-exec", "-execdir", "-ok", "-okdir"};
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].literal)
            continue;
        if (args[i].value == "-delete")
            return true;
        if (kExec.contains(args[i].value) && i + 1 < args.size()) {
            const auto name = Invocations::programName(args[i + 1]);
            // An empty name means the program could not be told, and it is then treated like one
            // that deletes, without asking the callback.
            if (name.empty() || !reads(name))
                return true;
        }
    }
    return false;
}

std::vector<const Word *> findStarts(std::span<const Word> args)
{
    // Static, because its address may be returned and must still be valid after the call; the
    // other pointers lead into args.
    static const Word kHere = ShellSyntax::literalWord(".");
    std::vector<const Word *> starts;
    for (const auto &word : args) {
        // These options on following links stand before the starting points, so they are passed
        // over instead of ending the list.
        if (word.literal && (word.value == "-H" || word.value == "-L" || word.value == "-P"))
            continue;
        // The first option, "(" or "!" begins the expression, and starting points only stand
        // before it. In "find -L src lib -name x" this leaves "src" and "lib". An expanded word
        // does not end the list and is kept as a possible start.
        if (word.literal && (isOption(word.value) || word.value == "(" || word.value == "!"))
            break;
        starts.push_back(&word);
    }
    // Without starting points find starts in the folder it runs in; it never deletes that
    // folder itself, only what lies in it.
    if (starts.empty())
        starts.push_back(&kHere);
    return starts;
}

// True means the program is able to create a link, not that this call does. Unpackers and git are
// included because links can come out of an archive or a repository.
bool makesLinks(std::string_view program)
{
    static const std::set<std::string_view> names = {
        "ln",   "link",  "cp", "mv",  "install", "rsync", "tar",   "bsdtar",
        "cpio", "unzip", "7z", "git", "busybox", "gio",   "zf_ln", "zf_mv"};
    return names.contains(program);
}

// Reads operands in mknod's order, name and then type, and returns the name when a block device is
// made. In "mknod -m 600 disk b 8 0" the "600" belongs to -m, so the first operand is "disk" and
// the second "b".
std::optional<const Word *> blockDeviceMade(std::span<const Word> args)
{
    const auto operands = OptionWords::operands(args, {"-m", "--mode", "-Z", "--context"});
    if (operands.size() >= 2 && operands[1]->literal && operands[1]->value == "b")
        return operands[0];
    // The type is not known before the shell expands it and could be "b", so the name is returned
    // here too.
    if (operands.size() >= 2 && !operands[1]->literal)
        return operands[0];
    return std::nullopt;
}

// Tells whether env may start its command in another folder, which would change what relative
// paths mean. Only options known to leave the folder alone are passed over; -C, --chdir and
// unknown ones give true.
bool envMayMoveFolder(std::span<const Word> args)
{
    static const std::set<std::string_view> kFlags = {
        "-i",
        "--ignore-environment",
        "-0",
        "--null",
        "-v",
        "--debug",
        "-",
        // The words of its string follow as further words, options included, and are read
        // as such.
        "-S",
        "--split-string",
    };
    static const std::set<std::string_view> kValued = {"-u", "--unset"};
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal && !word.isCertainlyOperand())
            return true;
        // env's own options end here, so a later -C belongs to the command and has no effect on
        // env.
        if (word.value == "--" || !isOption(word.value))
            return false; // the command, or an assignment before it
        if (kFlags.contains(word.value) || word.value.starts_with("--unset="))
            continue;
        if (kValued.contains(word.value)) {
            // Skips the variable's name, which would otherwise be taken for the command and end
            // the scan too early: in "env -u HOME -C /tmp ls" the -C still has to be seen.
            ++i;
            continue;
        }
        if (word.value.starts_with("-u") && !word.value.starts_with("--"))
            continue; // -uNAME
        return true;
    }
    return false;
}

// For these programs an argument is something to print, look up or describe, so a path among their
// words is mentioned and its file is not changed.
bool onlyNamesItsArguments(std::string_view program)
{
    static const std::set<std::string_view> names = {
        "echo", "printf", "which",    "type",     "whereis",  "man",     "whatis",     "ls",
        "file", "stat",   "readlink", "realpath", "basename", "dirname", "dpkg-query", "print",
    };
    return names.contains(program);
}

} // namespace ondrix::Destroyers
