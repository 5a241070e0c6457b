#include "OndrixSystem/Shell/BashSafety.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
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

const std::set<std::string, std::less<>> &readOnlyCommands()
{
    // clang-format off
    static const std::set<std::string, std::less<>> names = {
        "ls",       "pwd",      "cat",       "head",     "tail",      "wc",
        "echo",     "printf",   "which",     "whoami",   "date",      "cal",
        "grep",     "egrep",    "rg",        "ag",       "find",      "fd",
        "tree",     "file",     "stat",      "du",       "df",        "env",
        "printenv", "uname",    "sw_vers",   "hostname", "uptime",    "ps",
        "top",      "less",     "more",      "diff",     "cmp",       "sort",
        "uniq",     "cut",      "tr",        "jq",       "yq",        "basename",
        "dirname",  "realpath", "readlink",  "type",     "command",   "man",
        "true",     "test",     "[",         "sleep",    "id",        "groups",
        "lsof",     "md5",      "shasum",    "sha256sum", "base64",   "xxd",
        "hexdump",  "strings",  "otool",     "nm",       "pmset",     "system_profiler",
        "mdfind",   "mdls",     "defaults",  "networksetup", "scutil", "ifconfig",
        "ping",     "dig",      "nslookup",  "curl",     "wget",      "http",
    };
    // clang-format on
    return names;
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
        {"git",
         {{"status"}, {"log"}, {"diff"}, {"show"}, {"branch"},
          {"remote", true}, {"remote -v", true}, {"remote --verbose", true}, {"remote show"},
          {"remote get-url"},
          {"rev-parse"}, {"ls-files"}, {"blame"}, {"describe"},
          {"tag", true}, {"tag -l"}, {"tag --list"},
          {"config --get"}, {"config --get-all"}, {"config --get-regexp"}, {"config --list"},
          {"config -l"},
          {"shortlog"}, {"reflog"}, {"stash list"}}},
        {"npm",
         {{"ls"}, {"list"}, {"view"}, {"outdated"}, {"-v"}, {"--version"}, {"config"}, {"root"},
          {"bin"}, {"search"}, {"info"}}},
        {"pnpm", {{"ls"}, {"list"}, {"outdated"}, {"-v"}, {"--version"}}},
        {"yarn", {{"list"}, {"info"}, {"-v"}, {"--version"}, {"why"}}},
        {"node", {{"-v"}, {"--version"}, {"-e"}, {"-p"}}},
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
    };
    // clang-format on
    return table;
}

constexpr std::string_view kNeutralBuiltins[] = {"cd", "export", "source", "."};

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

// --- Words --------------------------------------------------------------------------------

bool isAssignment(std::string_view word)
{
    return word.find('=') != std::string_view::npos && !word.starts_with('-');
}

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

// Splits at ";", "|", "&" and line breaks; pieces trimmed of blanks and tabs; empty ones dropped.
std::vector<std::string> simpleCommands(const std::string &text)
{
    std::vector<std::string> pieces;
    std::string current;
    auto flush = [&] {
        auto trimmed = trimmingSpacesAndTabs(current);
        if (!trimmed.empty())
            pieces.push_back(std::move(trimmed));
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

// --- Fetching commands --------------------------------------------------------------------

bool isReadingMethod(std::string_view method)
{
    return method == "GET" || method == "HEAD";
}

bool startsWithAny(std::string_view word, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return word.starts_with(prefix); });
}

// curl sends when it is given a body, a file to upload, or a method other than GET or HEAD,
// in any spelling: "--request DELETE", "-XDELETE", "-sX PUT", "--json @f", "-dx=1".
bool curlSends(std::span<const std::string_view> args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const auto word = args[i];
        const auto next = i + 1 < args.size() ? args[i + 1] : std::string_view();
        if (word == "--request") {
            if (!isReadingMethod(next))
                return true;
            continue;
        }
        if (startsWithAny(word, {"--request", "--json", "--form", "--data", "--upload-file"}))
            return true;
        if (!isOption(word) || word.starts_with("--"))
            continue;
        for (size_t j = 1; j < word.size(); ++j) {
            const char letter = word[j];
            if (letter == 'd' || letter == 'F' || letter == 'T')
                return true;
            if (letter == 'X') {
                const auto attached = word.substr(j + 1);
                if (!isReadingMethod(attached.empty() ? next : attached))
                    return true;
                break;
            }
        }
    }
    return false;
}

// wget sends with a body or a method other than GET or HEAD.
bool wgetSends(std::span<const std::string_view> args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const auto word = args[i];
        if (startsWithAny(word, {"--post-data", "--post-file", "--body-data", "--body-file"}))
            return true;
        if (word == "--method") {
            if (i + 1 >= args.size() || !isReadingMethod(args[i + 1]))
                return true;
        } else if (word.starts_with("--method")) {
            if (!word.starts_with("--method=") || !isReadingMethod(word.substr(9)))
                return true;
        }
    }
    return false;
}

// HTTPie sends with a method other than GET or HEAD, with a raw body, and with any request
// item other than a header ("Name:value") or a query parameter ("name==value"): data items
// such as a=b make it POST on its own. Input redirected into it is a body too.
bool httpieSends(std::span<const std::string_view> args)
{
    bool seenURL = false;
    for (const auto word : args) {
        if (isOption(word)) {
            if (word.starts_with("--raw"))
                return true;
            continue;
        }
        if (!seenURL) {
            const bool isMethod = std::all_of(word.begin(), word.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            });
            if (isMethod && !word.empty()) {
                if (!equalsIgnoringCase(word, "GET") && !equalsIgnoringCase(word, "HEAD"))
                    return true;
                continue;
            }
            seenURL = true;
            continue;
        }
        const auto separator = word.find_first_of(":=@");
        if (separator == std::string_view::npos)
            return true;
        const char after = separator + 1 < word.size() ? word[separator + 1] : '\0';
        const bool header = word[separator] == ':' && after != '=';
        const bool query = word[separator] == '=' && after == '=';
        if (!header && !query)
            return true;
    }
    return false;
}

// --- Simple commands ----------------------------------------------------------------------

bool matchesSubcommand(const std::vector<Subcommand> &entries, const std::string &rest)
{
    return std::any_of(entries.begin(), entries.end(), [&](const Subcommand &entry) {
        if (rest == entry.text)
            return true;
        return !entry.exact && rest.size() > entry.text.size() && rest.starts_with(entry.text) &&
               rest[entry.text.size()] == ' ';
    });
}

// Whether one simple command, as its words, is recognised as read-only.
bool acceptsWords(std::span<const std::string_view> words)
{
    // Variable assignments, wherever they stand, are not the command.
    auto first = std::find_if_not(words.begin(), words.end(), isAssignment);
    if (first == words.end())
        return true;
    const auto name = lastPathComponent(*first);
    const std::span<const std::string_view> args(first + 1, words.end());

    // env and command run the command that follows their options (and env's assignments):
    // that command is what gets classified. "command -v" only looks a name up.
    if (name == "env" || name == "command") {
        auto rest = args.begin();
        bool looksUp = false;
        while (rest != args.end() && isOption(*rest)) {
            if (name == "command" && rest->find_first_of("vV") != std::string_view::npos)
                looksUp = true;
            ++rest;
        }
        if (looksUp || rest == args.end())
            return true;
        return acceptsWords(std::span<const std::string_view>(rest, args.end()));
    }

    if ((name == "curl" && curlSends(args)) || (name == "wget" && wgetSends(args)) ||
        (name == "http" && httpieSends(args)))
        return false;

    if (readOnlyCommands().contains(name))
        return true;

    const auto &subcommands = readOnlySubcommands();
    if (const auto tool = subcommands.find(name); tool != subcommands.end()) {
        std::string rest;
        for (const auto word : args) {
            if (isAssignment(word))
                continue;
            if (!rest.empty())
                rest += ' ';
            rest += word;
        }
        if (!rest.empty() && matchesSubcommand(tool->second, rest))
            return true;
    }

    return std::find(std::begin(kNeutralBuiltins), std::end(kNeutralBuiltins), name) !=
           std::end(kNeutralBuiltins);
}

} // namespace

ToolRisk classify(std::string_view command)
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
    const std::string lower = lowercased(text);
    for (const auto &row : lowerRows) {
        if (lower.find(row) != std::string::npos)
            return ToolRisk::sideEffect;
    }

    for (const auto &piece : simpleCommands(text)) {
        const auto words = splitAtBlanks(piece);
        if (!acceptsWords(words))
            return ToolRisk::sideEffect;
    }
    return ToolRisk::readOnly;
}

} // namespace ondrix::BashSafety
