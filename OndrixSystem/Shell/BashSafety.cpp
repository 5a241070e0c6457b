#include "OndrixSystem/Shell/BashSafety.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "OndrixSystem/Shell/Deletions.h"
#include "OndrixSystem/Shell/GitConfigSafety.h"
#include "OndrixSystem/Shell/GitRewrites.h"
#include "OndrixSystem/Shell/HarmlessVariables.h"
#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/ProtectedPaths.h"
#include "OndrixSystem/Shell/ReadingOptions.h"
#include "OndrixSystem/Shell/ZshWords.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <vector>

namespace ondrix::BashSafety {

namespace {

// Searched anywhere in the whole trimmed command, case-sensitively, in this order.
constexpr const char *kIrreversiblePatterns[] = {
    R"re((^|[;&|\s])sudo\s)re",
    R"re((^|[;&|\s])su\s)re",
    R"re(rm\s+(-[a-zA-Z]*[rf][a-zA-Z]*\s+)+(/|~/?|\$HOME/?|\$\{HOME\}/?|/\*|~/\*|\*)(\s|$))re",
    R"re(rm\s+-[a-zA-Z]*r[a-zA-Z]*\s+.*(\.\.|/Users|/System|/Library|/Applications|/usr|/bin|/etc|/var|/private))re",
    R"re((^|\s)mkfs)re",
    R"re((^|\s)dd\s+.*of=)re",
    R"re(diskutil\s+(erase|partition|zero|secure))re",
    R"re(:\(\)\s*\{)re",
    R"re(chmod\s+(-R\s+)?[0-7]*777\s+/)re",
    R"re(chown\s+-R\s+.*\s/)re",
    R"re(git\s+push\s+.*(--force|-f)(\s|$))re",
    R"re(git\s+push\s+--force-with-lease)re",
    R"re(git\s+reset\s+--hard)re",
    R"re(git\s+clean\s+-[a-zA-Z]*f)re",
    R"re(git\s+checkout\s+--\s+\.)re",
    R"re((curl|wget)[^|]*\|\s*(sudo\s+)?(sh|bash|zsh|python3?))re",
    R"re((^|\s)launchctl\s)re",
    R"re((^|\s)(shutdown|reboot|halt)(\s|$))re",
    R"re(security\s+(delete|dump|find-generic-password\s+.*-w))re",
    R"re(killall\s+(Finder|Dock|WindowServer|loginwindow|SystemUIServer))re",
    R"re(csrutil)re",
    R"re(nvram)re",
    R"re((^|\s)crontab\s+-r)re",
    R"re(>\s*/dev/(disk|rdisk))re",
    R"re((^|\s)srm\s)re",
    R"re(npm\s+publish)re",
    R"re((^|\s)(pnpm|yarn)\s+publish)re",
    R"re(docker\s+system\s+prune)re",
    R"re((^|\s)rm\s+.*~/Library)re",
    R"re(tmutil\s+(delete|disable))re",
    R"re(osascript.*(delete|empty trash))re",
    // Linux switches the computer off with poweroff, alone or as a verb of systemctl and
    // loginctl; their reboot and halt are the pattern above.
    R"re((^|\s)poweroff(\s|$))re",
};

// A redirect to a file. A digit directly before ">" counts too ("2>notes.txt" writes a file);
// an ampersand before it (&>) or after it (>&2) does not.
constexpr const char *kRedirectPattern = R"re((^|[^&])>{1,2}\s*[^&\s])re";
constexpr const char *kRedirectExceptionPattern = R"re(>\s*/dev/null)re";

// Text that makes the shell run another command inside this one: command substitution,
// here-documents, and process substitution (<(...), >(...) and zsh's =(...)).
constexpr const char *kSubstitutionMarkers[] = {"$(", "`", "<<", "<(", ">(", "=("};

// clang-format off
// Compared with the lower-cased command, so rows that differ only in case act as one.
constexpr const char *kSideEffectSubstrings[] = {
    "-delete",         "-exec",           "--exec",          "-i ",
    "--in-place",      "-X POST",         "-X PUT",          "-X DELETE",
    "-X PATCH",        "--data",          "-d ",             "-F ",
    "--upload-file",   "-T ",             "-o ",             "--output",
    "-O ",             "defaults write",  "defaults delete", "networksetup -set",
    "pmset -a",        "pmset sleepnow",  "config --global", "config --add",
    "config --unset",  "branch -d",       "branch -D",       "branch -m",
    "tag -d",          "remote add",      "remote remove",   "remote set-url",
    "gh pr create",    "gh pr merge",     "gh pr close",     "gh issue create",
    "gh issue close",  "gh repo create",  "gh repo delete",  "gh run cancel",
    "gh auth login",   "gh auth logout",  "npm config set",  "kill",
};
// clang-format on

// A reading program: one judged by its table of harmless forms (find by its own), or env and
// command, which are judged by the command they run.
bool isReadOnlyCommand(std::string_view name)
{
    return ReadingOptions::hasEntry(name) || name == "env" || name == "command";
}

// One allowed subcommand: the text after the tool name equals it, or (unless `exact`) begins
// with it followed by a blank. Exact rows allow a listing form without allowing the same word
// with arguments, which would create or change something ("git tag" lists, "git tag v9" tags).
struct Subcommand
{
    std::string text;
    bool exact = false;
};

const std::map<std::string, std::vector<Subcommand>, std::less<>> &readOnlySubcommands()
{
    // clang-format off
    static const std::map<std::string, std::vector<Subcommand>, std::less<>> table = {
        // "branch" is judged word by word (gitBranchOnlyLists).
        {"git",
         {{"status"}, {"log"}, {"diff"}, {"show"},
          {"remote", true}, {"remote -v", true}, {"remote --verbose", true}, {"remote show"},
          {"remote get-url"},
          {"rev-parse"}, {"ls-files"}, {"blame"}, {"describe"},
          {"tag", true}, {"tag -l"}, {"tag --list"},
          {"config --get"}, {"config --get-all"}, {"config --get-regexp"}, {"config --list"},
          {"config -l"},
          {"shortlog"}, {"reflog", true}, {"reflog show"}, {"reflog exists"}, {"stash list"}}},
        {"npm",
         {{"ls"}, {"list"}, {"view"}, {"outdated"}, {"-v"}, {"--version"}, {"config get"},
          {"config list"}, {"config ls"}, {"root"}, {"bin"}, {"search"}, {"info"}}},
        {"pnpm", {{"ls"}, {"list"}, {"outdated"}, {"-v"}, {"--version"}}},
        {"yarn", {{"list"}, {"info"}, {"-v"}, {"--version"}, {"why"}}},
        // -e and -p run the script they are given.
        {"node", {{"-v", true}, {"--version", true}}},
        {"python3", {{"--version"}, {"-V"}}},
        {"python", {{"--version"}, {"-V"}}},
        {"pip", {{"list"}, {"show"}, {"freeze"}, {"--version"}}},
        {"pip3", {{"list"}, {"show"}, {"freeze"}, {"--version"}}},
        {"swift", {{"--version"}}},
        {"xcodebuild", {{"-version"}, {"-list"}, {"-showsdks"}}},
        {"brew", {{"list"}, {"info"}, {"search"}, {"--version"}, {"config"}, {"outdated"}, {"deps"}}},
        {"docker", {{"ps"}, {"images"}, {"version"}, {"info"}, {"logs"}}},
        {"go", {{"version"}, {"env"}, {"list"}}},
        {"cargo", {{"--version"}, {"tree"}}},
        {"rustc", {{"--version"}}},
        {"java", {{"-version"}, {"--version"}}},
        // The reading forms only: "gh issue delete", "gh repo edit", "gh pr review" and the
        // like change things, and "gh auth token" (or a status that shows the token) prints
        // a credential.
        {"gh",
         {{"pr list"}, {"pr view"}, {"pr status"}, {"pr diff"}, {"pr checks"},
          {"issue list"}, {"issue view"}, {"issue status"},
          {"repo view"}, {"repo list"}, {"run list"}, {"run view"},
          {"status"}, {"auth status", true}}},
        {"kubectl", {{"get"}, {"describe"}, {"logs"}, {"version"}}},
        // The desktop's settings, sound, sessions and packages on Linux: their reading verbs.
        // "set", "reset", "write", "load", "install", "remove" and the like change things.
        {"gsettings",
         {{"get"}, {"list-schemas"}, {"list-relocatable-schemas"}, {"list-keys"},
          {"list-children"}, {"list-recursively"}, {"range"}, {"describe"}, {"writable"},
          {"monitor"}, {"help"}, {"--version", true}}},
        {"dconf", {{"read"}, {"list"}, {"dump"}, {"watch"}, {"help"}}},
        {"xdg-settings", {{"get"}, {"check"}, {"--list", true}, {"--help", true},
                          {"--version", true}}},
        {"pactl",
         {{"list"}, {"info", true}, {"stat", true}, {"get-default-sink", true},
          {"get-default-source", true}, {"get-sink-volume"}, {"get-sink-mute"},
          {"get-source-volume"}, {"get-source-mute"}, {"subscribe", true}, {"help", true},
          {"--version", true}}},
        {"loginctl",
         {{"list-sessions"}, {"session-status"}, {"show-session"}, {"list-users"},
          {"user-status"}, {"show-user"}, {"list-seats"}, {"seat-status"}, {"show-seat"}}},
        {"apt",
         {{"list"}, {"show"}, {"search"}, {"policy"}, {"depends"}, {"rdepends"}, {"showsrc"},
          {"--version", true}}},
        {"apt-cache",
         {{"policy"}, {"show"}, {"showpkg"}, {"showsrc"}, {"search"}, {"depends"}, {"rdepends"},
          {"madison"}, {"stats", true}, {"pkgnames"}, {"--version", true}}},
        // dpkg's actions are options; these only read its database.
        {"dpkg",
         {{"-l"}, {"--list"}, {"-L"}, {"--listfiles"}, {"-s"}, {"--status"}, {"-S"},
          {"--search"}, {"-p"}, {"--print-avail"}, {"--get-selections"},
          {"--print-architecture", true}, {"--version", true}}},
    };
    // clang-format on
    return table;
}

// The data folder's own files, wherever the folder is reached from.
constexpr std::string_view kSecretsSpelling = "Ondrix/secrets";

// --- Regular expressions -----------------------------------------------------------------

// A bound on each search, in ICU's match-engine steps (roughly milliseconds). Some patterns
// can backtrack quadratically on hostile text; a search that runs out counts as a match.
constexpr int32_t kSearchTimeLimit = 400;

std::unique_ptr<icu::RegexPattern> compile(const char *pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status))
        return nullptr; // cannot happen for the fixed patterns above; searched as "matches"
    return compiled;
}

struct Patterns
{
    std::vector<std::unique_ptr<icu::RegexPattern>> irreversible;
    std::unique_ptr<icu::RegexPattern> redirect;
    std::unique_ptr<icu::RegexPattern> redirectException;
};

const Patterns &patterns()
{
    static const Patterns compiled = [] {
        Patterns p;
        for (const char *pattern : kIrreversiblePatterns)
            p.irreversible.push_back(compile(pattern));
        p.redirect = compile(kRedirectPattern);
        p.redirectException = compile(kRedirectExceptionPattern);
        return p;
    }();
    return compiled;
}

// Whether `pattern` matches anywhere in `text`; a search that fails for any reason (time or
// memory limit) counts as a match, which is the cautious answer for every caller here.
bool searches(const icu::RegexPattern *pattern, const icu::UnicodeString &text)
{
    if (!pattern)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher)
        return true;
    matcher->setTimeLimit(kSearchTimeLimit, status);
    const bool found = matcher->find(0, status);
    return U_FAILURE(status) || found;
}

// --- Code run by expansion, and the data folder ---------------------------------------------

// zsh's (e) parameter flag evaluates the value as shell code: ${(e)name}, ${(Le)name},
// ${(e):-...}. The flag group runs from "${(" to its last ")" before the expansion's "}" (a
// flag's delimited argument may itself hold a ")"). Any "e" in the group counts: an argument
// that merely holds the letter costs an approval, nothing more.
bool evaluatesParameterFlags(std::string_view text)
{
    size_t at = 0;
    while ((at = text.find("${", at)) != std::string_view::npos) {
        size_t open = at + 2;
        while (open < text.size() &&
               std::string_view("^=~#+").find(text[open]) != std::string_view::npos)
            ++open;
        if (open >= text.size() || text[open] != '(') {
            at += 2;
            continue;
        }
        const size_t close = text.find('}', open);
        const auto group = text.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        const size_t flagsEnd = group.rfind(')');
        if (flagsEnd != std::string_view::npos &&
            group.substr(0, flagsEnd).find('e') != std::string_view::npos)
            return true;
        if (close == std::string_view::npos)
            return false;
        // A later "${(" before this "}" has a tail of this group for its flags: nothing new.
        at = close + 1;
    }
    return false;
}

// zsh runs code from glob qualifiers: *(e:'cmd':) (any delimiter after the "e"), *(+fn), and
// ":" starts the modifiers of a qualifier group. A qualifier group is an unquoted "(" right after
// a word (not after "$", "<", ">", "=" or "(", which open substitutions, nor after a separator,
// which opens a subshell), or an unquoted "(#q" anywhere. Quoted text is not globbed. Any "e",
// "+" or ":" in the group counts.
bool runsCodeInGlobQualifier(std::string_view text)
{
    enum class Quote { none, single, twin };
    // Scans from `i` in the quoting state `quote`; calls `visit(index)` for each unquoted byte
    // until it returns true (stop there) and answers that index, or text.size().
    auto scan = [&](size_t i, Quote quote, auto &&visit) {
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote == Quote::single) {
                if (c == '\'')
                    quote = Quote::none;
                continue;
            }
            if (c == '\\') {
                ++i;
                continue;
            }
            if (quote == Quote::twin) {
                if (c == '"')
                    quote = Quote::none;
                continue;
            }
            if (c == '\'') {
                quote = Quote::single;
                continue;
            }
            if (c == '"') {
                quote = Quote::twin;
                continue;
            }
            if (visit(i))
                return i;
        }
        return text.size();
    };

    bool runsCode = false;
    size_t groupsSeenUntil = 0; // a group opening before this lies inside one already read
    scan(0, Quote::none, [&](size_t i) {
        if (text[i] != '(' || i < groupsSeenUntil)
            return false;
        // The flags of a parameter expansion are judged above.
        size_t flagsStart = i;
        while (flagsStart > 0 &&
               std::string_view("^=~#+").find(text[flagsStart - 1]) != std::string_view::npos)
            --flagsStart;
        if (flagsStart >= 2 && text.substr(flagsStart - 2, 2) == "${")
            return false;
        const bool qualifierFlag = text.substr(i + 1).starts_with("#q");
        const char before = i > 0 ? text[i - 1] : ' ';
        const bool afterWord = before != ' ' && before != '\t' && before != '\n' &&
                               before != '\r' &&
                               std::string_view("$<>=(|&;`").find(before) == std::string_view::npos;
        if (!qualifierFlag && !afterWord)
            return false;
        // The group ends at its first unquoted ")"; it starts unquoted, as this "(" is.
        const size_t end = scan(i + 1, Quote::none, [&](size_t j) {
            const char c = text[j];
            if (c == 'e' || c == '+' || c == ':')
                runsCode = true;
            return runsCode || c == ')';
        });
        groupsSeenUntil = end;
        return runsCode;
    });
    return runsCode;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The texts by which a command names the data folder: its absolute path, that path written
// from the home folder or the data home, and the secrets file's folder and name.
std::vector<std::string> dataFolderSpellings(const DataFolder &dataFolder)
{
    std::vector<std::string> spellings{std::string(kSecretsSpelling)};
    const std::string path = withoutTrailingSlashes(dataFolder.path.lexically_normal().string());
    // A folder of "/" (or none) would name every path: the file's own name still counts.
    if (path.empty() || path == "/")
        return spellings;
    spellings.push_back(path);
    auto addFrom = [&](const std::filesystem::path &base,
                       std::initializer_list<std::string_view> names) {
        const std::string prefix = withoutTrailingSlashes(base.lexically_normal().string());
        if (prefix.empty() || prefix == path)
            return;
        const std::string within = prefix == "/" ? prefix : prefix + "/";
        if (!path.starts_with(within))
            return;
        const std::string rest = path.substr(within.size() - 1); // from its "/"
        for (const auto name : names)
            spellings.push_back(std::string(name) + rest);
    };
    addFrom(dataFolder.home, {"~", "$HOME", "${HOME}"});
    addFrom(dataFolder.dataHome, {"$XDG_DATA_HOME", "${XDG_DATA_HOME}"});
    return spellings;
}

bool namesDataFolder(std::string_view text, const DataFolder &dataFolder)
{
    const auto spellings = dataFolderSpellings(dataFolder);
    return std::any_of(spellings.begin(), spellings.end(), [&](const std::string &spelling) {
        return text.find(spelling) != std::string_view::npos;
    });
}

// --- Words --------------------------------------------------------------------------------

bool isAssignment(std::string_view word)
{
    return word.find('=') != std::string_view::npos && !word.starts_with('-');
}

using Deletions::isOption;
using Deletions::lastPathComponent;

std::vector<std::string_view> splitAtBlanks(std::string_view piece)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start <= piece.size()) {
        const auto blank = piece.find(' ', start);
        const auto end = blank == std::string_view::npos ? piece.size() : blank;
        if (end > start)
            words.push_back(piece.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Splits at ";", "|", "&" and line breaks, keeping each piece as written (empty ones too).
std::vector<std::string> rawPieces(const std::string &text)
{
    std::vector<std::string> pieces;
    std::string current;
    auto flush = [&] {
        pieces.push_back(std::move(current));
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ';' || c == '|' || c == '&' || (c >= 0x0A && c <= 0x0D)) {
            flush();
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x85) {
            flush(); // NEL
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            flush(); // LINE SEPARATOR, PARAGRAPH SEPARATOR
            i += 2;
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    flush();
    return pieces;
}

// --- Deletions in the home folder -------------------------------------------------------------

// The program a word runs, past the "(", "{", "$(", "`" or "!" that may open a subshell, group
// or substitution before it and the brackets that close one after it.
std::string_view programName(std::string_view plain)
{
    const auto start = plain.find_first_not_of("({$`!");
    if (start == std::string_view::npos)
        return {};
    plain.remove_prefix(start);
    while (!plain.empty() && std::string_view(")}`").find(plain.back()) != std::string_view::npos)
        plain.remove_suffix(1);
    return lastPathComponent(plain);
}

using ZshWords::isNameCharacter;

// Whether `path` is `folder` or lies inside it: what follows the folder's name is nothing, a
// slash or a glob character.
bool isWithin(std::string_view path, std::string_view folder)
{
    if (folder.empty() || !path.starts_with(folder))
        return false;
    return path.size() == folder.size() ||
           std::string_view("/*?[").find(path[folder.size()]) != std::string_view::npos;
}

// Whether an unquoted word names the home folder or something in it: ~, ~/x, ~alice, $HOME,
// ${HOME}, $HOME/x, /home, /home/alice/x, /root, /root/x, or the home folder's own path. "~+" and
// "~-" are the working folders, not the home folder.
bool namesHomeFolder(const std::string &plain, const std::string &home)
{
    if (plain.starts_with('~'))
        return plain.size() == 1 || (plain[1] != '+' && plain[1] != '-');
    for (const std::string_view variable : {"$HOME", "${HOME"}) {
        if (plain.starts_with(variable) &&
            (plain.size() == variable.size() || !isNameCharacter(plain[variable.size()])))
            return true;
    }
    if (!plain.starts_with('/'))
        return false;
    // "//home/./alice" is /home/alice.
    std::string path;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == '/' && !path.empty() && path.back() == '/')
            continue;
        if (plain[i] == '.' && !path.empty() && path.back() == '/' &&
            (i + 1 == plain.size() || plain[i + 1] == '/')) {
            ++i;
            continue;
        }
        path.push_back(plain[i]);
    }
    return isWithin(path, "/home") || isWithin(path, "/root") || isWithin(path, home);
}

// rm's recursive option, alone or in a cluster, before any "--" (GNU rm takes options after the
// operands too, and any unambiguous start of --recursive).
bool removesRecursively(std::span<const std::string> args)
{
    for (const auto &word : args) {
        if (word == "--")
            return false;
        if (word.starts_with("--")) {
            if (word.size() > 2 && std::string_view("--recursive").starts_with(word))
                return true;
        } else if (isOption(word) && word.find_first_of("rR") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Programs that delete, truncate or move away what they are given.
const std::set<std::string_view> kDeleting = {"rm",       "rmdir", "unlink", "shred",
                                              "truncate", "mv",    "rsync"};

// Programs that run code they are handed, which may delete anything.
const std::set<std::string_view> kRunning = {
    "sh",     "bash",    "zsh",      "dash",    "ksh",   "fish", "csh",    "tcsh",
    "python", "python2", "python3",  "perl",    "ruby",  "node", "nodejs", "deno",
    "bun",    "php",     "lua",      "tclsh",   "xargs", "env",  "sudo",   "nice",
    "nohup",  "timeout", "parallel", "busybox", "eval",  "exec", "find",   "git",
};

// Interpreters and the options each may take before the script it runs that change nothing of
// what the script does to files (warnings, buffering, paths to look in). Code that is not a
// script file in the command's own words (inline with -c or -e, from standard input, a module
// named on the fly) cannot be read here, so it may delete anything: such a call is irreversible.
// Any other option is unknown and counts as inline code.
const std::map<std::string_view, std::set<std::string_view>> &kInterpreterOptions()
{
    static const std::set<std::string_view> python = {"-u", "-B", "-O", "-OO", "-s",  "-S",
                                                      "-E", "-I", "-q", "-b",  "-bb", "-d"};
    static const std::set<std::string_view> perl = {"-w", "-W", "-X", "-T", "-t", "-C"};
    static const std::set<std::string_view> ruby = {"-w", "-W", "-v", "--verbose"};
    static const std::set<std::string_view> node = {"--no-warnings", "--trace-warnings",
                                                    "--enable-source-maps"};
    static const std::set<std::string_view> none;
    static const std::map<std::string_view, std::set<std::string_view>> table = {
        {"python", python}, {"python2", python}, {"python3", python}, {"perl", perl},
        {"ruby", ruby},     {"node", node},      {"nodejs", node},    {"deno", none},
        {"bun", none},      {"php", none},       {"lua", none},       {"tclsh", none},
    };
    return table;
}

// Whether an interpreter's words run code other than a script file that they name: an inline
// option, an option not known harmless, standard input ("-" or no script at all), or a
// subcommand of a runtime (deno and bun take "run FILE" only).
bool runsUnreadCode(std::string_view name, std::span<const std::string> args)
{
    const auto &harmless = kInterpreterOptions().at(name);
    size_t i = 0;
    if (name == "deno" || name == "bun") {
        if (args.empty() || args[0] != "run")
            return true;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const auto &word = args[i];
        if (word == "-")
            return true;
        if (!isOption(word))
            return false; // the script file
        if (word == "--version" || word == "-V" || word == "--help" || word == "-h" ||
            (word == "-v" && (name == "node" || name == "nodejs")))
            return false;
        if (!harmless.contains(word))
            return true;
    }
    return true;
}

// Programs whose arguments are only names they print or look up, so an interpreter's name among
// them runs nothing ("which python3", "ls /usr/bin/node").
bool onlyNamesItsArguments(std::string_view program)
{
    static const std::set<std::string_view> names = {
        "echo", "printf", "which",    "type",     "whereis",  "man",     "whatis",     "ls",
        "file", "stat",   "readlink", "realpath", "basename", "dirname", "dpkg-query",
    };
    return names.contains(program);
}

// find deletes what it finds with -delete, or by running with -exec and its kin a program that
// is not a reading one.
bool findDeletes(std::span<const std::string> args)
{
    static const std::set<std::string_view> kExec = {"-exec", "-execdir", "-ok", "-okdir"};
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-delete")
            return true;
        if (kExec.contains(args[i]) && i + 1 < args.size() &&
            !isReadOnlyCommand(programName(args[i + 1])))
            return true;
    }
    return false;
}

bool hasGlob(std::string_view component)
{
    return std::any_of(component.begin(), component.end(), Deletions::isPatternCharacter);
}

// The folders of a path, "." and repeated slashes dropped. Nothing when a ".." climbs, or a
// "**" may stand for any depth.
std::optional<std::vector<std::string>> components(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        if (part == ".." || part.find("**") != std::string_view::npos)
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// Where a command's deletions could reach the home folder: the folder itself (when known), any
// folder in /home, and /root.
struct Homes
{
    std::vector<std::vector<std::string>> folders;

    explicit Homes(const std::string &home)
    {
        folders.push_back({"home", "*"});
        folders.push_back({"root"});
        add(home, false);
    }

    // Adds a home folder, or with `holdsHomes` a folder whose every entry is one.
    void add(const std::string &path, bool holdsHomes)
    {
        auto parts = components(path);
        if (!parts || parts->empty())
            return;
        if (holdsHomes)
            parts->push_back("*");
        folders.push_back(std::move(*parts));
    }

    // Whether the absolute path (as folders) is a home folder, one of its entries, or a folder
    // holding a home folder. A pattern in the path matches any name.
    bool atTopLevel(const std::vector<std::string> &target) const
    {
        return std::any_of(folders.begin(), folders.end(), [&](const auto &home) {
            if (target.size() > home.size() + 1)
                return false;
            for (size_t i = 0; i < std::min(target.size(), home.size()); ++i) {
                if (home[i] != "*" && !hasGlob(target[i]) && home[i] != target[i])
                    return false;
            }
            return true;
        });
    }
};

// Whether the command can be shown to delete nothing at the top of a home folder through
// `target` (a word with its quotes removed). Relative paths lie in the working folder, which
// is the project's unless the command changed it (`cwdSafe` false). A parameter other than
// $HOME, "~-", "~+" alone (the working folder itself) and a ".." can stand for anything.
bool isShownAwayFromHomes(std::string target, bool cwdSafe, const std::string &home,
                          const Homes &homes)
{
    auto replacePrefix = [&](std::string_view prefix, const std::string &with) {
        if (!target.starts_with(prefix))
            return false;
        if (target.size() > prefix.size() && isNameCharacter(target[prefix.size()]))
            return false;
        target = with + target.substr(prefix.size());
        return true;
    };
    if (replacePrefix("${HOME}", home) || replacePrefix("$HOME", home)) {
        if (home.empty())
            return false;
    }
    if (target.find_first_of("$`") != std::string::npos || target.starts_with('='))
        return false;
    if (target.starts_with('~')) {
        const auto slash = target.find('/');
        const std::string user = target.substr(1, slash == std::string::npos ? slash : slash - 1);
        const std::string rest = slash == std::string::npos ? "" : target.substr(slash);
        if (user == "+") {
            const auto parts = components(rest);
            return cwdSafe && parts && !parts->empty();
        }
        if (user.empty()) {
            if (home.empty())
                return false;
            target = home + rest;
        } else if (user == "-") {
            return false;
        } else {
            target = "/home/" + user + rest;
        }
    }
    const auto parts = components(target);
    if (!parts)
        return false;
    if (!target.starts_with('/'))
        return cwdSafe;
    return !homes.atTopLevel(*parts);
}

// The operands of a deleting program: its words that are no options (GNU programs take
// options anywhere before "--"), less the values of the options that take one.
std::vector<std::string> operandsOf(std::string_view name, std::span<const std::string> args)
{
    std::vector<std::string> operands;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (!endOfOptions && word == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && isOption(word)) {
            if (name == "truncate" &&
                (word == "-s" || word == "-r" || word == "--size" || word == "--reference"))
                ++i;
            continue;
        }
        // rm refuses to remove "." and ".." (also as the last part of a longer path).
        if (name == "rm" || name == "rmdir") {
            const auto last = lastPathComponent(word);
            if (last == "." || last == "..")
                continue;
        }
        operands.push_back(word);
    }
    return operands;
}

// Where a redirect in `word` truncates a file: the text after a lone ">" (or ">|", ">!"), else
// the next word. Appending (">>") and duplicating (">&") truncate nothing.
std::optional<std::string> truncatedBy(std::span<const std::string> words, size_t i)
{
    const std::string &word = words[i];
    const auto at = word.find('>');
    if (at == std::string::npos ||
        (at + 1 < word.size() &&
         std::string_view(">&(").find(word[at + 1]) != std::string_view::npos))
        return std::nullopt;
    if (at > 0 && word[at - 1] == '>')
        return std::nullopt;
    std::string target = word.substr(at + 1);
    if (!target.empty() && (target.front() == '|' || target.front() == '!'))
        target.erase(0, 1);
    if (target.empty() && i + 1 < words.size())
        target = words[i + 1];
    return target;
}

// Whether the command deletes, truncates, moves away or syncs with deletion something it cannot
// be shown to keep away from the top of a home folder; or deletes anything in a home folder
// with rm -r or find; or shreds anything. Words are read wherever they stand in a simple command
// (after sudo, env or xargs, inside sh -c '...'), so code handed to a shell counts as well.
std::string homeOf(const DataFolder &dataFolder)
{
    std::string home = withoutTrailingSlashes(dataFolder.home.lexically_normal().string());
    if (home == "/")
        home.clear();
    return home;
}

// Whether one simple command's words are recognised as read-only, in a folder not known (so no
// repository there is trusted). Defined with the read-only rules below.
bool readsOnlyAnywhere(std::span<const ZshWords::Word> words, const DataFolder &dataFolder);

// Whether an awk program in `text`, read with its quotes as zsh reads them, may run a command,
// write a file or load code; code handed to a shell as one word ("sh -c '...'") is read too.
bool awkRunsUnreadCode(std::string_view text, int depth = 0)
{
    if (depth > 3)
        return text.find("awk") != std::string_view::npos;
    for (const auto &piece : Deletions::quotedPieces(text)) {
        const auto words = ZshWords::read(piece);
        if (!words)
            return piece.find("awk") != std::string::npos;
        for (size_t k = 0; k < words->size(); ++k) {
            const auto &word = (*words)[k];
            if (word.value.find_first_of(" \t\n") != std::string::npos &&
                awkRunsUnreadCode(word.value, depth + 1))
                return true;
            if (!Deletions::isAwk(lastPathComponent(word.value)) ||
                (k > 0 && onlyNamesItsArguments(lastPathComponent((*words)[0].value))))
                continue;
            std::vector<Deletions::Word> args;
            for (size_t j = k + 1; j < words->size(); ++j) {
                const auto &arg = (*words)[j];
                args.push_back({arg.value, arg.literal, arg.isCertainlyOperand()});
            }
            if (Deletions::awkRunsUnreadCode(args))
                return true;
        }
    }
    return false;
}

// Whether the command deletes, truncates, moves away or syncs with deletion something it cannot
// be shown to keep away from the top of a home folder; or deletes anything in a home folder
// with rm -r or find; or shreds anything; or discards work with git, erases a disk, writes to
// one, or empties the trash. Words are read wherever they stand in a simple command (after
// sudo, env or xargs, inside sh -c '...'), so code handed to a shell counts as well. A program
// word that is not literal text may be any program, a deleting one included.
// `startAway`: the command starts in a folder that isAwayFromHomes; `startFolder`: that folder,
// when known.
bool deletesForGood(const std::string &text, const DataFolder &dataFolder, bool startAway,
                    const std::optional<std::filesystem::path> &startFolder)
{
    const std::string home = homeOf(dataFolder);
    const Homes homes(home);
    bool cwdSafe = startAway;
    std::optional<std::filesystem::path> cwd = startFolder;
    // The home folders under the names their links resolve to as well, for the paths resolved
    // through the file system.
    Homes resolvedHomes(home);
    bool homesResolved = true;
    for (const auto &[path, holdsHomes] :
         {std::pair<std::filesystem::path, bool>{dataFolder.home, false},
          {"/home", true},
          {"/root", false}}) {
        std::error_code error;
        if (path.empty())
            continue;
        const auto resolved = std::filesystem::weakly_canonical(path, error);
        homesResolved = homesResolved && !error;
        resolvedHomes.add(withoutTrailingSlashes(resolved.string()), holdsHomes);
    }
    // An earlier piece may have made a link that a later path passes through.
    bool linksMayChange = false;
    // The piece runs its program in another folder (env -C).
    bool elsewhere = false;
    // `entryItself`: the program acts on the entry named, not on what a link there leads to
    // (rm, rmdir, unlink), unless the name ends in a slash.
    auto away = [&](const std::string &target, bool entryItself = false) {
        entryItself = entryItself && !target.ends_with('/');
        if (Deletions::mayExpandBraces(target))
            return false;
        if (linksMayChange && (!entryItself || target.find('/') != std::string::npos))
            return false;
        // A pattern in a folder of the path may match a link to anywhere.
        std::string_view folders(target);
        folders = folders.substr(
            0, folders.rfind('/') == std::string_view::npos ? 0 : folders.rfind('/'));
        if (folders.starts_with('~'))
            folders.remove_prefix(std::min(folders.size(), folders.find('/')));
        if (std::any_of(folders.begin(), folders.end(), Deletions::isPatternCharacter))
            return false;
        if (!isShownAwayFromHomes(target, cwdSafe && !elsewhere, home, homes))
            return false;
        const auto place = Deletions::placeOf(target, home, elsewhere ? std::nullopt : cwd);
        if (!place)
            return true;
        // Where links lead: a folder reached through one is that folder, and a file written
        // through a link (one to a file not there yet too) is the file it names.
        auto path = place->lexically_normal();
        const auto procParts = components(path.string());
        if (!procParts || (!procParts->empty() && procParts->front() == "proc"))
            return false;
        std::error_code error;
        std::filesystem::path resolved;
        if (entryItself && path.has_parent_path() && path.has_filename()) {
            resolved =
                std::filesystem::weakly_canonical(path.parent_path(), error) / path.filename();
        } else {
            resolved = std::filesystem::weakly_canonical(path, error);
            // A path not there (yet) is no link: that is no error here.
            std::error_code missing;
            for (int hops = 0;
                 !error && hops < 40 &&
                 std::filesystem::is_symlink(std::filesystem::symlink_status(resolved, missing));
                 ++hops) {
                const auto link = std::filesystem::read_symlink(resolved, error);
                if (!error)
                    resolved =
                        std::filesystem::weakly_canonical(resolved.parent_path() / link, error);
            }
        }
        if (error)
            return false;
        // Another process's root or folder (/proc/N/root, /proc/N/cwd) is anywhere.
        const auto parts = components(resolved.string());
        if (!parts || (!parts->empty() && parts->front() == "proc"))
            return false;
        return homesResolved && isShownAwayFromHomes(withoutTrailingSlashes(resolved.string()),
                                                     true, home, resolvedHomes);
    };
    if (awkRunsUnreadCode(text))
        return true;
    for (const auto &piece : Deletions::deletionPieces(text)) {
        std::vector<std::string> raw;
        size_t start = 0;
        while (start < piece.size()) {
            const auto end = std::min(piece.find_first_of(" \t", start), piece.size());
            if (end > start)
                raw.push_back(piece.substr(start, end - start));
            start = end + 1;
        }
        std::vector<std::string> words;
        std::vector<Deletions::Word> read;
        for (const auto &word : raw) {
            read.push_back(Deletions::wordOf(word));
            words.push_back(read.back().text);
        }
        // The program's word, and in a piece that runs another word (nice, xargs, if ...) any
        // later word that is not literal: such a word may be any program.
        const auto programAt =
            static_cast<size_t>(std::find_if(raw.begin(), raw.end(),
                                             [](const std::string &word) {
                                                 return !Deletions::isAssignmentWord(word);
                                             }) -
                                raw.begin());
        // A "{", "(" or "!" opening the piece runs what follows it.
        const bool runsAnother = programAt < words.size() &&
                                 (Deletions::runsAnotherWord(programName(words[programAt])) ||
                                  programName(words[programAt]).empty());
        const bool readOnlyPiece = [&] {
            const auto zshWords = ZshWords::read(piece);
            return zshWords && readsOnlyAnywhere(*zshWords, dataFolder);
        }();
        elsewhere = false;
        if (programAt + 1 == words.size() && Deletions::mayChangeToFolder(raw[programAt])) {
            cwdSafe = false;
            cwd.reset();
        }
        for (size_t i = 0; i < words.size(); ++i) {
            // A word cut from a quoted text at a ";" or "|" is no program; a program named
            // from the home folder ("~/bin/tool") is read as written.
            const bool unreadProgram = !programName(words[i]).empty() &&
                                       !Deletions::readsAsProgram(raw[i]) &&
                                       (ZshWords::read(raw[i]) ||
                                        words[i].find_first_of("$`{=*?[~") != std::string::npos) &&
                                       (i == programAt || (runsAnother && i > programAt &&
                                                           !read[i].text.starts_with('-') &&
                                                           !Deletions::isAssignmentWord(raw[i])));
            const auto name = programName(words[i]);
            const std::span<const std::string> args(words.begin() + i + 1, words.end());
            const std::span<const Deletions::Word> readArgs(read.begin() + i + 1, read.end());
            // Such a program may be rm, or an interpreter handed inline code (awk takes it as its
            // first operand): any argument may be a target or code. Alone it has neither.
            if (unreadProgram && !args.empty())
                return true;
            if (const auto target = truncatedBy(words, i); target && !away(*target))
                return true;
            if (const auto target = Deletions::redirectTarget(words, i)) {
                // A write to a disk, however the disk is named.
                const auto place = Deletions::placeOf(*target, home, cwd);
                if (Deletions::mayNameDisk(*target) ||
                    (place && Deletions::isBlockDevice(*place)) ||
                    (!place && std::string_view("$`=").find(target->front()) != std::string::npos))
                    return true;
            }
            if (!readOnlyPiece) {
                if (Deletions::mayNameDisk(words[i]))
                    return true;
                const auto place = Deletions::placeOf(words[i], home, cwd);
                if (read[i].literal && place && Deletions::isBlockDevice(*place))
                    return true;
            }
            if ((name == "shred" && !args.empty()) || Deletions::namesAProgram(name, readArgs))
                return true;
            if (Deletions::movesTheShell(name)) {
                // Where the later relative paths lie: only a plain cd to a folder shown to hold
                // no home folder keeps them away from one.
                const auto target = Deletions::plainMoveTarget(name, readArgs);
                cwdSafe = target && away(*target);
                cwd = cwdSafe ? Deletions::placeOf(*target, home, cwd) : std::nullopt;
                continue;
            }
            const bool asProgram = i == 0 || !onlyNamesItsArguments(programName(words[0]));
            if (name == "env" && Deletions::envMayMoveFolder(readArgs))
                elsewhere = true;
            if (kInterpreterOptions().contains(name) && asProgram && runsUnreadCode(name, args))
                return true;
            if (name == "git" && GitRewrites::discards(readArgs, elsewhere ? std::nullopt : cwd))
                return true;
            if (asProgram && (Deletions::erasesDiskOrTrash(name, readArgs) ||
                              (name == "crontab" && Deletions::crontabReplaces(readArgs)) ||
                              (name == "tar" && Deletions::tarDeletes(readArgs))))
                return true;
            for (const auto &file : Deletions::replacedFiles(name, readArgs)) {
                // Into a folder that is there, what is replaced is an entry of it.
                const auto place = Deletions::placeOf(file, home, cwd);
                std::error_code error;
                const bool intoFolder = place && std::filesystem::is_directory(*place, error);
                if (!away(intoFolder ? withoutTrailingSlashes(file) + "/entry" : file))
                    return true;
            }
            if (name == "gio") {
                if (const auto removed = Deletions::gioRemoved(readArgs)) {
                    for (const auto &file : *removed) {
                        if (!away(file, true))
                            return true;
                    }
                }
            }
            if (name == "xargs") {
                const auto program = Deletions::xargsProgram(readArgs);
                if (!program || kDeleting.contains(*program) || kRunning.contains(*program) ||
                    Deletions::isAwk(*program))
                    return true;
            }
            if (name == "find" && findDeletes(args)) {
                if (Deletions::findReadsStartsFromFile(readArgs))
                    return true;
                std::vector<std::string> starts;
                for (const auto &word : args) {
                    if (word == "-H" || word == "-L" || word == "-P")
                        continue;
                    if (isOption(word) || word == "(" || word == "!")
                        break;
                    starts.push_back(word);
                }
                // find never deletes the folder "." itself, only what lies in it: away from the
                // homes exactly when the folder the command is in is. Without starting points
                // it starts there.
                if (starts.empty())
                    starts.push_back(".");
                for (const auto &path : starts) {
                    if (!away(path))
                        return true;
                }
            }
            if (name == "rsync") {
                const bool deletes = std::any_of(args.begin(), args.end(), [](const auto &w) {
                    return w.starts_with("--del") || w.starts_with("--remove-source");
                });
                if (deletes) {
                    for (const auto &operand : operandsOf(name, args)) {
                        // A remote folder ("host:path") is out of sight.
                        const auto colon = operand.find(':');
                        if ((colon != std::string::npos && colon < operand.find('/')) ||
                            !away(operand))
                            return true;
                    }
                }
            } else if (kDeleting.contains(name)) {
                const bool entryItself = name == "rm" || name == "rmdir" || name == "unlink";
                for (const auto &operand : operandsOf(name, args)) {
                    if (!away(operand, entryItself))
                        return true;
                }
            }
            if (name != "rm" && name != "find")
                continue;
            const bool namesHome = std::any_of(args.begin(), args.end(), [&](const std::string &w) {
                return namesHomeFolder(w, home);
            });
            if (namesHome && (name == "rm" ? removesRecursively(args) : findDeletes(args)))
                return true;
        }
        for (size_t i = 0; i < words.size(); ++i) {
            if ((i == 0 || !onlyNamesItsArguments(programName(words[0]))) &&
                (Deletions::makesLinks(programName(words[i])) ||
                 (i == programAt && !Deletions::readsAsProgram(raw[i]))))
                linksMayChange = true;
        }
    }
    return false;
}

// "go env -w" and "go env -u" change Go's settings file; the flags may have one or two dashes.
bool goEnvWrites(std::span<const std::string_view> args)
{
    if (args.empty() || args.front() != "env")
        return false;
    return std::any_of(args.begin() + 1, args.end(), [](std::string_view word) {
        if (!isOption(word))
            return false;
        word.remove_prefix(word.starts_with("--") ? 2 : 1);
        const auto flag = word.substr(0, word.find('='));
        return flag == "w" || flag == "u";
    });
}

// "git branch" lists branches only alone or with listing options. A name creates a branch,
// also after -v; -m and -c after -a rename and copy. Other words are patterns or commits only
// after an option that makes git list (--list, --contains, --merged and their kin).
bool gitBranchOnlyLists(std::span<const std::string_view> args)
{
    // clang-format off
    static const std::set<std::string_view> kShowing = {
        "-a", "--all", "-r", "--remotes", "-v", "-vv", "--verbose", "--show-current",
        "--color", "--no-color", "--column", "--no-column", "--abbrev", "--no-abbrev",
        "--sort", "--format", "--ignore-case",
    };
    // clang-format on
    static const std::set<std::string_view> kListing = {
        "-l", "--list", "--contains", "--no-contains", "--merged", "--no-merged", "--points-at",
    };
    bool listing = false;
    bool named = false;
    for (const auto word : args) {
        const auto option = word.substr(0, word.find('='));
        if (kShowing.contains(option))
            continue;
        if (kListing.contains(option)) {
            listing = true;
            continue;
        }
        if (isOption(word)) {
            // A cluster of the short listing letters, such as -av or -rvl.
            if (word.starts_with("--") ||
                word.find_first_not_of("arlv", 1) != std::string_view::npos)
                return false;
            listing = listing || word.find('l') != std::string_view::npos;
            continue;
        }
        named = true;
    }
    return listing || !named;
}

// Whether `word` is a cut-short form of a name in `reading` that no name in `changing` shares:
// nmcli takes any start of an object or command word, and the first name that fits wins.
// Returns that reading name.
std::optional<std::string_view> readingNameFor(std::string_view word,
                                               std::initializer_list<std::string_view> reading,
                                               std::initializer_list<std::string_view> changing)
{
    if (word.empty() || std::any_of(changing.begin(), changing.end(),
                                    [&](std::string_view name) { return name.starts_with(word); }))
        return std::nullopt;
    for (const auto name : reading) {
        if (name.starts_with(word))
            return name;
    }
    return std::nullopt;
}

// nmcli only reads when it shows, lists or watches: "nmcli", "nmcli device status", "nmcli -t
// -f NAME connection show --active", "nmcli d wifi list", "nmcli radio wifi". Bringing
// connections up or down, changing them, switching radios or networking, and printing secrets
// (--show-secrets, "wifi show-password") are not reading.
bool nmcliOnlyReads(std::span<const std::string_view> args)
{
    static const std::set<std::string_view> kFlags = {
        "-t", "--terse", "-p", "--pretty", "-o", "--overview", "-v", "--version", "-h", "--help",
    };
    static const std::set<std::string_view> kValueOptions = {
        "-f", "--fields", "-g", "--get-values", "-m", "--mode", "-c", "--colors", "-e", "--escape",
    };
    size_t at = 0;
    while (at < args.size() && isOption(args[at])) {
        if (kValueOptions.contains(args[at]))
            ++at;
        else if (!kFlags.contains(args[at]))
            return false;
        ++at;
    }
    if (at >= args.size())
        return true; // the overall status
    std::vector<std::string_view> words;
    for (size_t i = at + 1; i < args.size(); ++i) {
        if (args[i] == "-s" || args[i].starts_with("--show-secrets"))
            return false;
        if (!isOption(args[i]))
            words.push_back(args[i]);
    }
    const auto object = readingNameFor(
        args[at], {"general", "networking", "radio", "connection", "device", "monitor", "help"},
        {"agent"});
    if (!object)
        return false;
    if (words.empty() || *object == "monitor" || *object == "help")
        return true;
    if (*object == "general") {
        // "hostname" and "logging" with a value set them.
        const auto command =
            readingNameFor(words[0], {"status", "permissions", "hostname", "logging"}, {"reload"});
        return command && (*command == "status" || *command == "permissions" || words.size() == 1);
    }
    if (*object == "networking") {
        const auto command = readingNameFor(words[0], {"connectivity"}, {"on", "off"});
        return command && words.size() <= 2 && (words.size() == 1 || words[1] == "check");
    }
    if (*object == "radio") // a radio's name alone; "on" or "off" after it switches it
        return words.size() == 1 && readingNameFor(words[0], {"all", "wifi", "wwan"}, {});
    if (*object == "connection") {
        return readingNameFor(words[0], {"show", "monitor"},
                              {"up", "down", "add", "modify", "clone", "edit", "delete", "reload",
                               "load", "import", "export", "migrate"})
            .has_value();
    }
    const auto command = readingNameFor(
        words[0], {"status", "show", "monitor", "wifi", "lldp"},
        {"set", "up", "connect", "reapply", "modify", "down", "disconnect", "delete"});
    if (!command)
        return false;
    if (*command == "wifi" || *command == "lldp")
        return words.size() == 1 || readingNameFor(words[1], {"list"}, {}).has_value();
    return true;
}

// systemctl only reads with a reading verb, or with none (it lists the units then). Options
// that take a value in the next word are skipped with it; an option it does not know costs an
// approval, since its value could hide the verb.
bool systemctlOnlyReads(std::span<const std::string_view> args)
{
    // clang-format off
    static const std::set<std::string_view> kReading = {
        "status", "show", "cat", "help", "list-units", "list-unit-files", "list-sockets",
        "list-timers", "list-jobs", "list-dependencies", "list-machines", "is-active",
        "is-enabled", "is-failed", "is-system-running", "get-default", "show-environment",
    };
    static const std::set<std::string_view> kFlags = {
        "--user", "--system", "--no-pager", "--all", "--failed", "--full", "--plain",
        "--no-legend", "--quiet", "--show-types", "--recursive", "--reverse", "--after",
        "--before", "--with-dependencies", "--value", "--version", "--help",
    };
    static const std::set<std::string_view> kValueOptions = {
        "--type", "--property", "--state", "--lines", "--output", "--host", "--machine",
    };
    // clang-format on
    constexpr std::string_view kShortFlags = "alqrh";
    constexpr std::string_view kShortValues = "tpPnoHM";
    std::optional<std::string_view> verb;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto word = args[i];
        if (!isOption(word)) {
            if (!verb)
                verb = word;
            continue;
        }
        if (word.starts_with("--")) {
            const auto option = word.substr(0, word.find('='));
            if (kValueOptions.contains(option)) {
                if (option.size() == word.size())
                    ++i;
            } else if (!kFlags.contains(word) && option.size() == word.size()) {
                return false;
            }
            continue;
        }
        for (size_t j = 1; j < word.size(); ++j) {
            if (kShortValues.find(word[j]) != std::string_view::npos) {
                if (j + 1 == word.size())
                    ++i;
                break;
            }
            if (kShortFlags.find(word[j]) == std::string_view::npos)
                return false;
        }
    }
    return !verb || kReading.contains(*verb);
}

// --- Simple commands ----------------------------------------------------------------------

// Programs whose reading options the side-effect rows mistake for writing ones ("upower -i"
// shows a device, "nmcli -t -f NAME" and "systemctl -t service" pick what to list, "readlink
// -f" resolves a path). nmcli and systemctl are judged word by word, and every reading program
// by its table of harmless forms (an option they do not know is no reading), so the rows have
// nothing to add for them.
bool rowsMisreadProgram(const std::string &piece)
{
    const auto words = splitAtBlanks(piece);
    const auto first = std::find_if_not(words.begin(), words.end(), isAssignment);
    if (first == words.end())
        return false;
    const auto name = lastPathComponent(*first);
    return name == "nmcli" || name == "systemctl" || OptionTables::table(name) != nullptr;
}

bool matchesSubcommand(const std::vector<Subcommand> &entries, const std::string &rest)
{
    return std::any_of(entries.begin(), entries.end(), [&](const Subcommand &entry) {
        if (rest == entry.text)
            return true;
        return !entry.exact && rest.size() > entry.text.size() && rest.starts_with(entry.text) &&
               rest[entry.text.size()] == ' ';
    });
}

// The folders a read-only program may be named from with its path: the system's own. A
// program elsewhere (./ls, bin/ls, ~/bin/cat) is whatever its author made it.
bool isSystemProgramPath(std::string_view path)
{
    const auto slash = path.rfind('/');
    const auto folder = path.substr(0, slash);
    for (const std::string_view system :
         {"/bin", "/usr/bin", "/usr/local/bin", "/sbin", "/usr/sbin", "/usr/local/sbin"}) {
        if (folder == system)
            return true;
    }
    return false;
}

// A long option of git log, diff, show and their kin that writes their output to a file: any
// start of --output that git would take for it.
bool gitWritesOutput(std::span<const std::string_view> args)
{
    return std::any_of(args.begin(), args.end(), [](std::string_view word) {
        const auto name = word.substr(0, word.find('='));
        return name.size() >= 3 && name.starts_with("--") &&
               std::string_view("--output").starts_with(name);
    });
}

// Where a simple command runs, as far as the command before it can be followed.
struct Place
{
    const DataFolder &dataFolder;
    // Every folder the command may run in: the start folder, and each folder an earlier cd
    // may have moved to (a cd may fail, or run in a pipeline's subshell). An empty one is a
    // folder not known.
    std::vector<std::optional<std::filesystem::path>> folders;
    // The caller vouches for the repositories (the pure overload, which reads no file): they
    // name no program for git to run, and their remotes are not known.
    bool trusted = false;
};

// Whether a git reading command reads a repository that names no program, in every folder it
// may run in. "git remote show" contacts the remotes it names: only configured ones.
bool gitReadsSafely(std::span<const std::string_view> args, const Place &place)
{
    std::optional<std::set<std::string>> remotes;
    if (place.trusted)
        remotes = std::set<std::string>();
    for (const auto &folder : place.folders) {
        if (place.trusted)
            break;
        if (!folder)
            return false;
        auto repository = GitConfigSafety::inspect(*folder, place.dataFolder.home);
        if (!repository.namesNoProgram)
            return false;
        if (!remotes)
            remotes = std::move(repository.remotes);
        else
            std::erase_if(*remotes, [&](const std::string &name) {
                return !repository.remotes.contains(name);
            });
    }
    if (args.size() >= 2 && args[0] == "remote" && args[1] == "show") {
        for (const auto word : args.subspan(2)) {
            if (word != "-n" && (!remotes || !remotes->contains(std::string(word))))
                return false;
        }
    }
    return true;
}

bool acceptsWords(std::span<const ZshWords::Word> words, const Place &place);

bool readsOnlyAnywhere(std::span<const ZshWords::Word> words, const DataFolder &dataFolder)
{
    return acceptsWords(words, Place{dataFolder, {std::nullopt}, false});
}

// Whether one simple command, as zsh reads its words (its harmless redirections left out), is
// recognised as read-only: every word matches a known-harmless form.
bool acceptsWords(std::span<const ZshWords::Word> words, const Place &place)
{
    // A word with an expansion other than a plain parameter or a glob may assign, glob a
    // value or run code.
    if (std::any_of(words.begin(), words.end(),
                    [](const ZshWords::Word &word) { return !word.understood; }))
        return false;
    // Variable assignments in front of the command apply to it. Only NAME=value with a valid
    // name is an assignment; any other word there is the command.
    auto first = std::find_if(words.begin(), words.end(), [](const ZshWords::Word &word) {
        return !ZshWords::assignedName(word);
    });
    // Assignments standing alone change the shell for every later command (zsh's path, cdpath,
    // fpath and manpath arrays among them).
    if (first == words.end())
        return false;
    // A command name that zsh expands ($=var, =prog, $'...', quotes, escapes, globs) is not
    // known until the shell runs it.
    if (!ZshWords::isPlainCommandName(*first))
        return false;
    const std::string_view written = first->value;
    if (written.find('/') != std::string_view::npos && !isSystemProgramPath(written))
        return false;
    const auto name = lastPathComponent(written);
    if (!std::all_of(words.begin(), first, [&](const ZshWords::Word &word) {
            return HarmlessVariables::isHarmless(word, name);
        }))
        return false;
    const std::span<const ZshWords::Word> args(first + 1, words.end());
    std::vector<std::string_view> values;
    for (const auto &word : args)
        values.push_back(word.value);

    // export in any form changes what every later command of the shell runs with, also a
    // bare "export NAME" of a variable set before.
    if (name == "export")
        return false;
    if (name == "cd")
        return true;

    // env and command run the command that follows their options (and env's assignments):
    // that command is what gets classified. "command -v" only looks a name up.
    if (name == "env" || name == "command") {
        const auto at = ReadingOptions::commandAfterOptions(name, args);
        if (!at)
            return false;
        const bool looksUp =
            name == "command" &&
            std::any_of(values.begin(), values.begin() + *at, [](std::string_view word) {
                return word.find_first_of("vV") != std::string_view::npos;
            });
        if (looksUp || *at == args.size())
            return true;
        return acceptsWords(args.subspan(*at), place);
    }

    // Every reading program is judged by its table of harmless forms.
    if (isReadOnlyCommand(name))
        return ReadingOptions::onlyReads(name, args);

    // The other programs by their subcommands, so a word whose value is not known may not
    // stand where an option could.
    const auto endOfOptions = std::find_if(args.begin(), args.end(), [](const auto &word) {
        return word.literal && word.value == "--";
    });
    if (std::any_of(args.begin(), endOfOptions, [](const ZshWords::Word &word) {
            return !word.literal && !word.isCertainlyOperand();
        }))
        return false;
    if (name == "go" && goEnvWrites(values))
        return false;

    if (name == "nmcli")
        return nmcliOnlyReads(values);
    if (name == "systemctl")
        return systemctlOnlyReads(values);

    const auto &subcommands = readOnlySubcommands();
    if (const auto tool = subcommands.find(name); tool != subcommands.end()) {
        if (name == "git" && gitWritesOutput(values))
            return false;
        if (name == "git" && !values.empty() && values.front() == "branch")
            return gitBranchOnlyLists(std::span<const std::string_view>(values).subspan(1)) &&
                   gitReadsSafely(values, place);
        if (name == "go" && !values.empty() && values.front() == "list")
            return ReadingOptions::onlyReads("go list", args.subspan(1));
        std::string rest;
        for (const auto word : values) {
            if (!rest.empty())
                rest += ' ';
            rest += word;
        }
        if (!rest.empty() && matchesSubcommand(tool->second, rest))
            return name != "git" || gitReadsSafely(values, place);
    }
    return false;
}

// The folders a command may run in after `words` (one simple command) ran in one of `folders`:
// a plain "cd PATH" (or "cd" alone, to the home folder) adds where it leads, as it may fail or
// run in a subshell; any other move leaves the folder unknown.
void follow(std::span<const ZshWords::Word> words, const DataFolder &dataFolder,
            std::vector<std::optional<std::filesystem::path>> &folders)
{
    if (words.empty())
        return;
    const std::string &name = words.front().value;
    if (!Deletions::movesTheShell(name))
        return;
    std::optional<std::string> target;
    if (name == "cd" && words.size() == 1 && !dataFolder.home.empty())
        target = dataFolder.home.string();
    else if (name == "cd" && words.size() == 2 && words[1].literal && words[1].understood &&
             !words[1].value.starts_with('-') && !words[1].value.starts_with('+'))
        target = words[1].value;
    if (target && (*target == "~" || target->starts_with("~/"))) {
        if (dataFolder.home.empty())
            target.reset();
        else
            target = dataFolder.home.string() + target->substr(1);
    }
    const auto before = folders;
    for (const auto &folder : before) {
        if (!target || (!target->starts_with('/') && !folder))
            folders.push_back(std::nullopt);
        else
            folders.push_back(target->starts_with('/') ? std::filesystem::path(*target)
                                                       : *folder / *target);
    }
}

// The risk the words of `text` give it: irreversible where a word may name the data folder;
// a side effect where one may name what /proc shows of other processes, or where a simple
// command is not recognised as read-only; read-only otherwise.
ToolRisk judgeWords(const std::string &text, const DataFolder &dataFolder,
                    const std::optional<std::filesystem::path> &startFolder, bool trusted)
{
    std::vector<bool> piped;
    const auto pieces = ZshWords::commands(text, &piped);
    if (!pieces)
        return ToolRisk::sideEffect;
    Place place{dataFolder, {startFolder}, trusted};
    ToolRisk risk = ToolRisk::readOnly;
    for (size_t index = 0; index < pieces->size(); ++index) {
        const auto &piece = (*pieces)[index];
        const auto words = ZshWords::read(piece);
        if (!words) {
            risk = ToolRisk::sideEffect;
            continue;
        }
        std::vector<ZshWords::Word> inputs;
        const auto kept = ZshWords::withoutRedirections(*words, inputs);
        std::vector<ZshWords::Word> named = kept ? *kept : *words;
        named.insert(named.end(), inputs.begin(), inputs.end());
        const auto program = std::find_if(named.begin(), named.end(), [](const auto &word) {
            return !ZshWords::assignedName(word);
        });
        const std::string_view programName =
            program == named.end() ? std::string_view() : lastPathComponent(program->value);
        for (const auto &word : named) {
            for (const auto &folder : place.folders) {
                if (ProtectedPaths::mayNameDataFolder(word, dataFolder, folder))
                    return ToolRisk::irreversible;
                if (ProtectedPaths::mayNameProcessSecrets(word, programName, folder, dataFolder))
                    risk = ToolRisk::sideEffect;
            }
        }
        if (!kept || !acceptsWords(*kept, place))
            risk = ToolRisk::sideEffect;
        // HTTPie sends what is piped into it as the request's body.
        const bool readsItsInput =
            std::none_of(named.begin(), named.end(), [](const ZshWords::Word &word) {
                return word.literal && (word.value == "--ignore-stdin" || word.value == "-I");
            });
        if (piped[index] && programName == "http" && readsItsInput)
            risk = ToolRisk::sideEffect;
        follow(*words, dataFolder, place.folders);
    }
    return risk;
}

// The risk of `command`; `startAway`: it starts in a folder that isAwayFromHomes. `folder`:
// where it starts, when known; `trusted`: the caller vouches for the repository there.
ToolRisk classifyFrom(std::string_view command, const DataFolder &dataFolder, bool startAway,
                      const std::optional<std::filesystem::path> &folder, bool trusted);

} // namespace

DataFolder DataFolder::fromEnvironment()
{
    DataFolder folder;
    std::error_code error;
    folder.path = std::filesystem::absolute(AppPaths().root, error);
    if (error)
        folder.path = AppPaths().root;
    const std::string home = FileAccessPolicy::expandingTilde("~");
    if (!home.starts_with('~'))
        folder.home = home;
    // The base-directory rules ignore a relative XDG_DATA_HOME and use ~/.local/share then.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome && std::filesystem::path(dataHome).is_absolute())
        folder.dataHome = dataHome;
    else if (!folder.home.empty())
        folder.dataHome = folder.home / ".local" / "share";
    return folder;
}

ToolRisk classify(std::string_view command)
{
    return classify(command, DataFolder::fromEnvironment());
}

bool isAwayFromHomes(const std::filesystem::path &folder, const DataFolder &dataFolder)
{
    if (!folder.is_absolute())
        return false;
    const std::string home = homeOf(dataFolder);
    Homes homes(home);
    // The same folders under the names their links resolve to: the shell reports where it is
    // by the resolved name.
    std::error_code error;
    for (const auto &[path, holdsHomes] :
         {std::pair<std::filesystem::path, bool>{dataFolder.home, false},
          {"/home", true},
          {"/root", false}}) {
        if (path.empty())
            continue;
        const auto resolved = std::filesystem::weakly_canonical(path, error);
        if (error)
            return false;
        homes.add(withoutTrailingSlashes(resolved.string()), holdsHomes);
    }
    const auto resolved = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    for (const auto &name : {folder.lexically_normal(), resolved}) {
        if (!isShownAwayFromHomes(withoutTrailingSlashes(name.string()), true, home, homes))
            return false;
    }
    return true;
}

ToolRisk classify(std::string_view command, const DataFolder &dataFolder)
{
    return classifyFrom(command, dataFolder, true, std::nullopt, true);
}

bool isInWorkspace(const std::filesystem::path &folder, const std::filesystem::path &workspace,
                   const DataFolder &dataFolder)
{
    if (!folder.is_absolute() || !workspace.is_absolute())
        return false;
    auto within = [](const std::filesystem::path &inner, const std::filesystem::path &outer) {
        const auto relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
        return !relative.empty() && *relative.begin() != "..";
    };
    std::error_code error;
    const auto resolvedFolder = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto resolvedWorkspace = std::filesystem::weakly_canonical(workspace, error);
    if (error)
        return false;
    // An entry of the workspace stands for anything a relative path there can name; a
    // workspace that is a home folder or holds one (/, /home) leaves them a relative path away.
    if (!isAwayFromHomes(workspace / "entry", dataFolder))
        return false;
    for (const std::filesystem::path &home :
         {dataFolder.home, std::filesystem::path("/home"), std::filesystem::path("/root")}) {
        if (home.empty())
            continue;
        const auto resolvedHome = std::filesystem::weakly_canonical(home, error);
        if (error || within(home, workspace) || within(resolvedHome, resolvedWorkspace))
            return false;
    }
    // The shell reports its folder by the resolved name, HOME may name the workspace through a
    // link: either pair of names will do, as long as both name the same place.
    return within(resolvedFolder, resolvedWorkspace) &&
           (within(folder, workspace) || folder.lexically_normal() == resolvedFolder);
}

ToolRisk classify(std::string_view command, const DataFolder &dataFolder,
                  const std::optional<std::filesystem::path> &startFolder,
                  const std::filesystem::path &workspace)
{
    return classifyFrom(command, dataFolder,
                        startFolder && (isAwayFromHomes(*startFolder, dataFolder) ||
                                        isInWorkspace(*startFolder, workspace, dataFolder)),
                        startFolder, false);
}

namespace {

ToolRisk classifyFrom(std::string_view command, const DataFolder &dataFolder, bool startAway,
                      const std::optional<std::filesystem::path> &folder, bool trusted)
{
    const std::string text = trimmingWhitespaceAndNewlines(command);
    if (text.empty())
        return ToolRisk::readOnly;

    // ICU addresses text with 32-bit offsets; nothing that long is inspected, only refused.
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return ToolRisk::irreversible;
    const auto &compiled = patterns();
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (const auto &pattern : compiled.irreversible) {
        if (searches(pattern.get(), unicode))
            return ToolRisk::irreversible;
    }
    // Code that zsh runs while expanding a word, the folder of the stored keys (which the editor
    // refuses as well) and deletions in the home folder are never reached without the user's
    // approval.
    if (evaluatesParameterFlags(text) || runsCodeInGlobQualifier(text) ||
        namesDataFolder(text, dataFolder) ||
        deletesForGood(text, dataFolder, startAway,
                       folder && folder->is_absolute() ? folder : std::nullopt))
        return ToolRisk::irreversible;

    if (searches(compiled.redirect.get(), unicode)) {
        const bool onlyToNull = searches(compiled.redirectException.get(), unicode) &&
                                std::count(text.begin(), text.end(), '>') <= 1;
        if (!onlyToNull)
            return ToolRisk::sideEffect;
    }

    for (const char *marker : kSubstitutionMarkers) {
        if (text.find(marker) != std::string::npos)
            return ToolRisk::sideEffect;
    }

    static const std::vector<std::string> lowerRows = [] {
        std::vector<std::string> rows;
        for (const char *row : kSideEffectSubstrings)
            rows.push_back(lowercased(row));
        return rows;
    }();
    // No row holds a separator, so searching piece by piece finds what a search of the whole
    // text finds, except in the pieces of programs the rows misread.
    for (const auto &piece : rawPieces(text)) {
        if (rowsMisreadProgram(piece))
            continue;
        const std::string lower = lowercased(piece);
        for (const auto &row : lowerRows) {
            if (lower.find(row) != std::string::npos)
                return ToolRisk::sideEffect;
        }
    }

    return judgeWords(text, dataFolder, folder, trusted);
}

} // namespace

} // namespace ondrix::BashSafety
