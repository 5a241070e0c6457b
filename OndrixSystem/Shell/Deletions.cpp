#include "OndrixSystem/Shell/Deletions.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Shell/ZshWords.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace ondrix::Deletions {

namespace {

// The operands of `args`: the words that are no options, less the values of `valued` options.
std::vector<std::string> operands(std::span<const Word> args,
                                  const std::set<std::string_view> &valued)
{
    std::vector<std::string> found;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &text = args[i].text;
        if (!endOfOptions && text == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && isOption(text)) {
            if (valued.contains(text))
                ++i;
            continue;
        }
        found.push_back(text);
    }
    return found;
}

} // namespace

bool isOption(std::string_view word)
{
    return word.size() > 1 && word.front() == '-';
}

std::string_view lastPathComponent(std::string_view word)
{
    while (word.size() > 1 && word.back() == '/')
        word.remove_suffix(1);
    if (word.size() <= 1)
        return word;
    const auto slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool namesOption(std::string_view word, std::string_view longOption, char letter)
{
    return word == longOption || (isOption(word) && !word.starts_with("--") &&
                                  word.find(letter) != std::string_view::npos);
}

bool onlyKnownOptions(std::span<const Word> args, const std::set<std::string_view> &flags,
                      const std::set<std::string_view> &valued, std::string_view shortFlags,
                      std::string_view shortValued)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal && !word.certainlyOperand)
            return false;
        if (word.text == "--")
            return true;
        if (!isOption(word.text))
            continue;
        if (flags.contains(word.text))
            continue;
        const auto equals = word.text.find('=');
        if (word.text.starts_with("--")) {
            if (equals != std::string::npos && valued.contains(word.text.substr(0, equals)))
                continue;
            if (equals == std::string::npos && valued.contains(word.text)) {
                ++i;
                continue;
            }
            return false;
        }
        if (valued.contains(word.text)) {
            ++i;
            continue;
        }
        for (size_t j = 1; j < word.text.size(); ++j) {
            const char letter = word.text[j];
            if (shortValued.find(letter) != std::string_view::npos) {
                if (j + 1 == word.text.size())
                    ++i;
                break;
            }
            if (shortFlags.find(letter) == std::string_view::npos)
                return false;
        }
    }
    return true;
}

Word wordOf(std::string_view raw)
{
    Word word;
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(word.text),
                 [](char c) { return c != '"' && c != '\'' && c != '\\'; });
    const auto read = ZshWords::read(raw);
    word.literal = read && read->size() == 1 && read->front().literal;
    // A word cut from a quoted text at a separator is judged by its text.
    word.certainlyOperand =
        read ? read->size() == 1 && read->front().isCertainlyOperand()
             : !word.text.starts_with('-') && word.text.find_first_of("$`") == std::string::npos;
    return word;
}

bool isPatternCharacter(char c)
{
    return std::string_view("*?[]()|<>^#~{}").find(c) != std::string_view::npos;
}

bool movesTheShell(std::string_view name)
{
    return name == "cd" || name == "chdir" || name == "pushd" || name == "popd";
}

std::optional<std::string> plainMoveTarget(std::string_view name, std::span<const Word> args)
{
    if (name != "cd")
        return std::nullopt;
    std::vector<const Word *> operands;
    bool endOfOptions = false;
    for (const auto &word : args) {
        if (!endOfOptions && word.literal && word.text == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && word.literal &&
            (word.text == "-q" || word.text == "-s" || word.text == "-L" || word.text == "-P"))
            continue;
        operands.push_back(&word);
    }
    if (operands.size() != 1)
        return std::nullopt;
    const std::string &target = operands.front()->text;
    // A word that expands is judged by the target rules (a tilde, $HOME); the others are what
    // zsh looks up as written.
    const bool asWritten = target.starts_with('/') || target.starts_with('~') ||
                           target.starts_with('$') || target.starts_with("./") ||
                           target.starts_with("../") || target == "." || target == "..";
    if (!asWritten || target == "-" || target.starts_with('+') || target.starts_with('-'))
        return std::nullopt;
    return target;
}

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
        if (!word.literal && !word.certainlyOperand)
            return true;
        if (word.text == "--" || !isOption(word.text))
            return false; // the command, or an assignment before it
        if (kFlags.contains(word.text) || word.text.starts_with("--unset="))
            continue;
        if (kValued.contains(word.text)) {
            ++i;
            continue;
        }
        if (word.text.starts_with("-u") && !word.text.starts_with("--"))
            continue; // -uNAME
        return true;
    }
    return false;
}

std::optional<std::string> xargsProgram(std::span<const Word> args)
{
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
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal)
            return std::nullopt;
        if (word.text == "--") {
            if (i + 1 >= args.size())
                return std::string("echo");
            if (!args[i + 1].literal)
                return std::nullopt;
            return std::string(lastPathComponent(args[i + 1].text));
        }
        if (!isOption(word.text))
            return std::string(lastPathComponent(word.text));
        if (word.text.starts_with("--")) {
            const auto equals = word.text.find('=');
            const auto option = std::string_view(word.text).substr(0, equals);
            if (equals == std::string::npos && kFlags.contains(option))
                continue;
            if (equals == std::string::npos && kOptionalValue.contains(option))
                continue;
            if (kValued.contains(option)) {
                if (equals == std::string::npos)
                    ++i;
                continue;
            }
            if (equals != std::string::npos && kOptionalValue.contains(option))
                continue;
            return std::nullopt;
        }
        for (size_t j = 1; j < word.text.size(); ++j) {
            const char letter = word.text[j];
            if (kShortValued.find(letter) != std::string_view::npos) {
                if (j + 1 == word.text.size())
                    ++i;
                break;
            }
            if (kShortOptional.find(letter) != std::string_view::npos)
                break;
            if (kShortFlags.find(letter) == std::string_view::npos)
                return std::nullopt;
        }
    }
    return std::string("echo");
}

namespace {

// Whether an inline awk program is shown to only read and print: no "|" (a pipe to or from a
// command), ">" (a file written; a comparison costs an approval), "@" (gawk's directives and
// indirect calls), and every name called is awk's own keyword or text and number function.
bool awkProgramOnlyReads(std::string_view program)
{
    // clang-format off
    static const std::set<std::string_view> kHarmless = {
        "if", "while", "for", "return", "in", "print", "printf", "getline", "delete", "do",
        "length", "substr", "index", "split", "sub", "gsub", "match", "sprintf", "sin", "cos",
        "atan2", "exp", "log", "sqrt", "int", "rand", "srand", "tolower", "toupper", "close",
        "fflush", "gensub", "strtonum", "asort", "asorti", "patsplit", "and", "or", "xor",
        "compl", "lshift", "rshift", "strftime", "systime", "mktime", "isarray", "typeof",
    };
    // clang-format on
    if (program.find_first_of("|>@`") != std::string_view::npos)
        return false;
    size_t i = 0;
    while (i < program.size()) {
        const char c = program[i];
        if (!(ZshWords::isNameCharacter(c) && !(c >= '0' && c <= '9'))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < program.size() && ZshWords::isNameCharacter(program[end]))
            ++end;
        const auto name = program.substr(i, end - i);
        size_t after = end;
        while (after < program.size() && (program[after] == ' ' || program[after] == '\t'))
            ++after;
        if (after < program.size() && program[after] == '(' && !kHarmless.contains(name))
            return false;
        // A name with no parentheses that runs a command ("system" alone is a syntax error,
        // but no reading program needs the word).
        if (name == "system")
            return false;
        i = end;
    }
    return true;
}

} // namespace

bool awkRunsUnreadCode(std::span<const Word> args)
{
    std::optional<std::string> program;
    bool programFile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!word.literal)
            return true;
        const auto &text = word.text;
        if (text == "--") {
            if (!programFile && i + 1 < args.size()) {
                if (!args[i + 1].literal)
                    return true;
                program = args[i + 1].text;
            }
            break;
        }
        if (!isOption(text)) {
            if (!programFile)
                program = text;
            break;
        }
        if (text == "-F" || text == "-v" || text == "--field-separator" || text == "--assign") {
            ++i;
            continue;
        }
        if ((text.starts_with("-F") || text.starts_with("-v")) && !text.starts_with("--"))
            continue;
        if (text.starts_with("--field-separator=") || text.starts_with("--assign="))
            continue;
        if (text == "-f" || text == "--file") {
            programFile = true;
            ++i;
            continue;
        }
        if (text.starts_with("--file=") || (text.starts_with("-f") && !text.starts_with("--"))) {
            programFile = true;
            continue;
        }
        return true;
    }
    return program && !awkProgramOnlyReads(*program);
}

bool tarDeletes(std::span<const Word> args)
{
    return std::any_of(args.begin(), args.end(), [](const Word &word) {
        if (!word.literal && !word.certainlyOperand)
            return true;
        const auto option = std::string_view(word.text).substr(0, word.text.find('='));
        if (!option.starts_with("--") || option.size() < 4)
            return false;
        return std::string_view("--remove-files").starts_with(option) ||
               std::string_view("--recursive-unlink").starts_with(option);
    });
}

bool findReadsStartsFromFile(std::span<const Word> args)
{
    return std::any_of(args.begin(), args.end(),
                       [](const Word &word) { return word.text.starts_with("-files0"); });
}

bool erasesDiskOrTrash(std::string_view name, std::span<const Word> args)
{
    if (name == "blkdiscard" || name == "mkswap" || name.starts_with("mkfs") || name == "mke2fs" ||
        name == "mkdosfs" || name == "mkntfs" || name == "mkexfatfs" || name == "mkudffs" ||
        name == "trash-empty" || name == "trash-rm")
        return true;
    if (name == "wipefs")
        return !onlyKnownOptions(
            args, {"--noheadings", "--json", "--no-act", "--parsable", "--help", "--version"},
            {"--output", "--types"}, "iJnphV", "Ot");
    if (name == "sgdisk")
        return !onlyKnownOptions(args,
                                 {"--print", "--verify", "--list-types", "--version", "--help",
                                  "--usage", "--print-mbr"},
                                 {"--info"}, "pvLVO?", "i");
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
            if (!word.literal)
                return true;
            if (word.text == "--help" || word.text == "--version" || word.text == "-V")
                return false;
            if (!isOption(word.text))
                return !kKeeping.contains(word.text);
        }
        return false;
    }
    if (name == "gio" && !args.empty()) {
        if (!args[0].literal)
            return true;
        if (args[0].text == "trash") {
            const auto rest = args.subspan(1);
            const bool known = onlyKnownOptions(rest, {"-f", "--force", "--list"}, {}) ||
                               onlyKnownOptions(rest, {"--restore"}, {});
            if (!known)
                return true;
            // trash:// locations are what the trash holds: trashing them deletes them.
            return std::any_of(rest.begin(), rest.end(), [](const Word &word) {
                return !isOption(word.text) && word.text.find(':') != std::string::npos;
            });
        }
        if (args[0].text == "remove" || args[0].text == "rm") {
            const auto removed = gioRemoved(args);
            if (!removed)
                return true;
            return std::any_of(removed->begin(), removed->end(), [](const std::string &file) {
                return file.find(':') != std::string::npos;
            });
        }
    }
    return false;
}

std::optional<std::vector<std::string>> gioRemoved(std::span<const Word> args)
{
    if (args.empty() || (args[0].text != "remove" && args[0].text != "rm"))
        return std::vector<std::string>{};
    const auto rest = args.subspan(1);
    if (!onlyKnownOptions(rest, {"-f", "--force"}, {}))
        return std::nullopt;
    return operands(rest, {});
}

bool namesDevice(std::string_view path)
{
    // "//dev/./sda" is /dev/sda.
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    std::string_view rest(normal);
    while (rest.starts_with("//"))
        rest.remove_prefix(1);
    if (!rest.starts_with("/dev/"))
        return false;
    rest.remove_prefix(5);
    static const std::set<std::string_view> kHarmless = {
        "null",  "zero",   "full",   "random", "urandom", "tty",
        "stdin", "stdout", "stderr", "ptmx",   "console",
    };
    if (kHarmless.contains(rest))
        return false;
    // Terminals, the process's own streams and shared memory hold no disk.
    for (const std::string_view folder : {"fd/", "pts/", "shm/", "mqueue/"}) {
        if (rest.starts_with(folder))
            return false;
    }
    return !rest.empty();
}

bool mayNameDisk(std::string_view path)
{
    if (!namesDevice(path))
        return false;
    // A device that is there is judged by what it is: sound, video, input and the like hold no
    // disk. One that is not there (or a pattern) may be any.
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    return error || !std::filesystem::exists(status) ||
           status.type() == std::filesystem::file_type::block;
}

bool namesAProgram(std::string_view name, std::span<const Word> args)
{
    if (name != "alias" && name != "hash")
        return false;
    return std::any_of(args.begin(), args.end(), [](const Word &word) {
        return !word.literal || word.text.find('=') != std::string::npos;
    });
}

bool mayChangeToFolder(std::string_view raw)
{
    const auto word = wordOf(raw);
    return !word.literal || word.text.find('/') != std::string::npos ||
           word.text.starts_with('~') || word.text.starts_with('.');
}

bool isBlockDevice(const std::filesystem::path &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

std::vector<std::string> replacedFiles(std::string_view name, std::span<const Word> args)
{
    auto everyOperand = [&] { return operands(args, {}); };
    if (name == "cp" || name == "install" || name == "ln") {
        // As cp --help, install --help and ln --help list them.
        static const std::set<std::string_view> kCopyFlags = {
            "--archive",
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
            "--preserve",
            "--no-preserve",
            "--reflink",
            "--sparse",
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
            "--no-dereference",
        };
        static const std::set<std::string_view> kCopyValued = {
            "--suffix",   "--target-directory", "--mode",    "--owner",
            "--group",    "--strip-program",    "--context", "--backup",
            "--preserve", "--no-preserve",      "--reflink", "--sparse",
        };
        const bool known =
            onlyKnownOptions(args, kCopyFlags, kCopyValued, "abcCdDfFHilLnPprRsTuvx", "gmoStZ");
        if (!known)
            return everyOperand();
        // ln replaces nothing without -f (or --force, or --remove-destination's kin).
        if (name == "ln") {
            const bool forces = std::any_of(args.begin(), args.end(), [](const Word &word) {
                return namesOption(word.text, "--force", 'f');
            });
            if (!forces)
                return {};
        }
        for (size_t i = 0; i < args.size(); ++i) {
            const auto &text = args[i].text;
            if (text == "--")
                break;
            if (text == "--target-directory")
                return i + 1 < args.size() ? std::vector{args[i + 1].text} : everyOperand();
            if (text.starts_with("--target-directory="))
                return {text.substr(19)};
            if (!isOption(text) || text.starts_with("--"))
                continue;
            // The folder of -t, alone or ending a cluster ("-vt DIR", "-tDIR").
            const auto letter = text.find_first_of("tSmogZ", 1);
            if (letter == std::string::npos || text[letter] != 't')
                continue;
            if (letter + 1 < text.size())
                return {text.substr(letter + 1)};
            return i + 1 < args.size() ? std::vector{args[i + 1].text} : everyOperand();
        }
        const auto found = operands(args, {"-S", "--suffix", "-m", "--mode", "-o", "--owner", "-g",
                                           "--group", "-Z", "--context"});
        if (found.empty())
            return {};
        // One operand is ln's link in the current folder, and cp's error.
        return {found.back()};
    }
    if (name == "tee") {
        const bool known = onlyKnownOptions(
            args, {"--append", "--ignore-interrupts", "--help", "--version", "--output-error"},
            {"--output-error"}, "aip");
        const bool appends = std::any_of(args.begin(), args.end(), [](const Word &word) {
            return namesOption(word.text, "--append", 'a');
        });
        if (known && appends)
            return {};
        return everyOperand();
    }
    return {};
}

bool crontabReplaces(std::span<const Word> args)
{
    size_t i = 0;
    if (i + 1 < args.size() && args[i].text == "-u" && args[i].literal)
        i += 2;
    return !(i + 1 == args.size() && args[i].literal && args[i].text == "-l");
}

// Where `target` lies, when that is known without running anything: an absolute path, one from
// the home folder, or one relative to a known folder `cwd`. Links are not followed.
std::optional<std::filesystem::path> placeOf(std::string target, const std::string &home,
                                             const std::optional<std::filesystem::path> &cwd)
{
    for (const std::string_view variable : {"${HOME}", "$HOME"}) {
        if (target.starts_with(variable) && (target.size() == variable.size() ||
                                             !ZshWords::isNameCharacter(target[variable.size()]))) {
            if (home.empty())
                return std::nullopt;
            target = home + target.substr(variable.size());
        }
    }
    if (target.empty() || std::string_view("$`=").find(target.front()) != std::string_view::npos)
        return std::nullopt;
    if (target.starts_with('~')) {
        const auto slash = target.find('/');
        const std::string user = target.substr(1, slash == std::string::npos ? slash : slash - 1);
        const std::string rest = slash == std::string::npos ? "" : target.substr(slash);
        if (user.empty() && !home.empty())
            return std::filesystem::path(home + rest);
        if (user == "+" && cwd)
            return std::filesystem::path(cwd->string() + rest);
        return std::nullopt;
    }
    if (target.starts_with('/'))
        return std::filesystem::path(target);
    if (!cwd)
        return std::nullopt;
    return *cwd / target;
}

// Whether a brace expansion may make other names of the word ({a,b}, {1..3}, and with
// BRACE_CCL set by an earlier command, {ab}). An empty pair ("{}", find's and xargs' stand-in)
// is kept as written.
bool mayExpandBraces(std::string_view word)
{
    const auto open = word.find('{');
    if (open == std::string_view::npos)
        return false;
    const auto close = word.find('}', open);
    return close != std::string_view::npos && close > open + 1;
}

// Programs and shell words after which another word is run as a program.
bool runsAnotherWord(std::string_view name)
{
    // clang-format off
    static const std::set<std::string_view> names = {
        "command", "builtin", "exec", "noglob", "nocorrect", "-", "nohup", "nice", "env",
        "timeout", "time", "xargs", "stdbuf", "setsid", "ionice", "chrt", "taskset", "flock",
        "sudo", "doas", "watch", "strace", "ltrace", "unbuffer", "busybox", "parallel", "if",
        "then", "else", "elif", "do", "while", "until", "!", "{", "(", "coproc", "repeat",
    };
    // clang-format on
    return names.contains(name);
}

// Programs that make links as their words direct (ln, copies and moves of links, archives and
// repositories unpacked): a link one of them makes may lead a later path of the same command
// anywhere. Other programs are no more read by this than by any rule here.
bool makesLinks(std::string_view name)
{
    static const std::set<std::string_view> names = {
        "ln",     "link", "cp",    "mv", "install", "rsync",   "tar",
        "bsdtar", "cpio", "unzip", "7z", "git",     "busybox", "gio",
    };
    return names.contains(name);
}

// The simple commands of `text` for the deletion rules: split at every ";", "|", "&" and line
// break, inside quotes too (code handed to a shell is read as well), except a "|" within a
// pattern's parentheses in a word ("/tmp/(a|b)/x").
std::vector<std::string> deletionPieces(const std::string &text)
{
    std::vector<std::string> pieces(1);
    int groups = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool inWord = i > 0 && text[i - 1] != ' ' && text[i - 1] != '\t' &&
                            std::string_view(";|&\n\r").find(text[i - 1]) == std::string::npos;
        if (c == '(' && inWord)
            ++groups;
        else if (c == ')' && groups > 0)
            --groups;
        else if (c == ' ' || c == '\t')
            groups = 0;
        if ((c == ';' || c == '&' || c == '\n' || c == '\r' || (c == '|' && groups == 0))) {
            groups = 0;
            pieces.emplace_back();
            continue;
        }
        pieces.back().push_back(c);
    }
    std::vector<std::string> trimmed;
    for (const auto &piece : pieces) {
        auto text = trimmingSpacesAndTabs(piece);
        if (!text.empty())
            trimmed.push_back(std::move(text));
    }
    return trimmed;
}

// Whether a word as written stands where zsh reads assignments as one (NAME=value).
bool isAssignmentWord(const std::string &raw)
{
    ZshWords::Word word;
    word.raw = raw;
    return ZshWords::assignedName(word).has_value();
}

// Whether a program word is literal text once the "(", "{" or "!" that may open a subshell,
// group or negation before it and the brackets after it are set aside; a leading "~/" names
// the home folder.
bool readsAsProgram(std::string_view raw)
{
    const auto start = raw.find_first_not_of("({!");
    if (start == std::string_view::npos)
        return true;
    raw.remove_prefix(start);
    while (!raw.empty() && (raw.back() == ')' || raw.back() == '}'))
        raw.remove_suffix(1);
    if (raw.starts_with("~/"))
        raw.remove_prefix(1);
    return Deletions::wordOf(raw).literal;
}

bool isAwk(std::string_view name)
{
    return name == "awk" || name == "gawk" || name == "mawk" || name == "nawk";
}

// The simple commands of `text` split where zsh splits them: at ";", "|", "&" and line breaks
// outside quotes. A piece with an unclosed quote runs to the end.
std::vector<std::string> quotedPieces(std::string_view text)
{
    std::vector<std::string> pieces(1);
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            pieces.back().push_back(c);
            if (c == '\'')
                quote = 0;
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            pieces.back().append(text.substr(i, 2));
            ++i;
            continue;
        }
        if (quote == '"') {
            pieces.back().push_back(c);
            if (c == '"')
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        if (!quote && (c == ';' || c == '|' || c == '&' || c == '\n' || c == '\r')) {
            pieces.emplace_back();
            continue;
        }
        pieces.back().push_back(c);
    }
    return pieces;
}

// Where a redirect in `word` writes, truncating or not: the text after its last ">" (or the
// next word), unless it duplicates or closes a descriptor or opens a process substitution.
std::optional<std::string> redirectTarget(std::span<const std::string> words, size_t i)
{
    const std::string &word = words[i];
    const auto at = word.rfind('>');
    if (at == std::string::npos)
        return std::nullopt;
    std::string target = word.substr(at + 1);
    while (!target.empty() && std::string_view("|!&").find(target.front()) != std::string::npos)
        target.erase(0, 1);
    if (target.empty() && i + 1 < words.size())
        target = words[i + 1];
    if (target.empty() || target == "-" || target.front() == '(' ||
        std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return target;
}

} // namespace ondrix::Deletions
