#include "OndrixSystem/Shell/SubcommandTables.h"

#include "OndrixSystem/Shell/OptionWords.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace ondrix::SubcommandTables {

namespace {

using OptionWords::isOption;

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

bool matchesSubcommand(const std::vector<Subcommand> &entries, const std::string &rest)
{
    return std::any_of(entries.begin(), entries.end(), [&](const Subcommand &entry) {
        if (rest == entry.text)
            return true;
        return !entry.exact && rest.size() > entry.text.size() && rest.starts_with(entry.text) &&
               rest[entry.text.size()] == ' ';
    });
}

} // namespace

bool hasRows(std::string_view program)
{
    return readOnlySubcommands().contains(program);
}

bool matchesRow(std::string_view program, std::span<const std::string_view> words)
{
    const auto &rows = readOnlySubcommands();
    const auto tool = rows.find(program);
    if (tool == rows.end())
        return false;
    std::string rest;
    for (const auto word : words) {
        if (!rest.empty())
            rest += ' ';
        rest += word;
    }
    return !rest.empty() && matchesSubcommand(tool->second, rest);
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
static std::optional<std::string_view>
readingNameFor(std::string_view word, std::initializer_list<std::string_view> reading,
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

} // namespace ondrix::SubcommandTables
