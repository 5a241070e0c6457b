#include "OndrixSystem/Shell/SubcommandTables.h"

#include "OndrixSystem/Shell/OptionWords.h"
#include "OndrixSystem/Shell/ReadingOptions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace ondrix::SubcommandTables {

namespace {

using OptionTables::Table;
using OptionWords::isOption;
using ShellSyntax::Word;
using Access = Row::Access;

// clang-format off
// What git's reading commands may be given beyond their subcommand: options that pick and
// format what they print, revisions and paths. Not --output (a file written), --ext-diff (the
// external diff program), --textconv (filters a repository may name), --show-signature (gpg),
// --open-files-in-pager (a pager of the caller's choosing); -c and --exec-path stand before the
// subcommand, where no row takes them.
const std::set<std::string_view> kGitLogFlags = {
    "--oneline", "--graph", "--all", "--no-decorate", "--abbrev-commit", "--no-abbrev-commit",
    "--shortstat", "--numstat", "--name-only", "--name-status", "--patch", "--no-patch",
    "--follow", "--first-parent", "--merges", "--no-merges", "--reverse", "--relative-date",
    "--no-color", "--cached", "--staged", "--summary", "--raw", "--full-index", "--exit-code",
    "--quiet", "--check", "--minimal", "--patience", "--histogram", "--left-right",
    "--cherry-pick", "--cherry-mark", "--boundary", "--source", "--pickaxe-all",
    "--pickaxe-regex", "--regexp-ignore-case", "--extended-regexp", "--fixed-strings",
    "--perl-regexp", "--invert-grep", "--all-match", "--walk-reflogs", "--no-ext-diff",
    "--no-textconv", "--ignore-space-change", "--ignore-all-space", "--ignore-blank-lines",
    "--ignore-space-at-eol", "--ignore-cr-at-eol", "--no-renames", "--full-history",
    "--simplify-merges", "--ancestry-path", "--topo-order", "--date-order",
    "--author-date-order", "--no-walk", "--do-walk", "--children", "--parents", "--count",
    "--no-prefix", "--full-diff", "--log-size", "--use-mailmap", "--no-use-mailmap",
    "--mailmap", "--no-mailmap", "--remerge-diff", "--dense", "--sparse", "--numbered",
    "--email", "--no-index", "--function-context", "--text", "--binary", "--no-notes",
    "--show-linear-break", "--single-worktree", "--reflog", "--bisect", "--not", "--long",
    "--always", "--exact-match", "--contains", "--help",
};
const std::set<std::string_view> kGitLogValues = {
    "--author", "--committer", "--grep", "--since", "--until", "--after", "--before",
    "--max-count", "--skip", "--format", "--date", "--diff-filter", "--unified",
    "--diff-algorithm", "--min-parents", "--max-parents", "--encoding", "--grep-reflog",
    "--exclude", "--glob", "--since-as-filter", "--max-age", "--min-age", "--match",
    "--candidates", "--group", "--anchored", "--inter-hunk-context", "--stat-width",
    "--stat-name-width", "--stat-count", "--stat-graph-width", "--src-prefix", "--dst-prefix",
    "--line-prefix", "--word-diff-regex", "--color-moved-ws",
};
const std::set<std::string_view> kGitLogOptional = {
    "--pretty", "--decorate", "--stat", "--color", "--word-diff", "--dirstat", "--find-renames",
    "--find-copies", "--relative", "--ignore-submodules", "--submodule", "--abbrev",
    "--color-moved", "--color-words", "--branches", "--tags", "--remotes", "--dirty",
    "--broken", "--expand-tabs", "--show-notes", "--notes", "--break-rewrites",
    "--find-copies-harder", "--irreversible-delete", "--ws-error-highlight",
};
const Table kGitLog = {.shortFlags = "psuzwbRaqiEFPgmcrtMCBDlenv0123456789",
                       .shortValues = "SGLOUnX", .flags = kGitLogFlags, .values = kGitLogValues,
                       .optionalValues = kGitLogOptional, .attached = {"-M", "-C", "-B", "-U"}};
const Table kGitStatus = {
    .shortFlags = "sbvz",
    .flags = {"--short", "--branch", "--show-stash", "--long", "--verbose", "--no-column",
              "--ahead-behind", "--no-ahead-behind", "--renames", "--no-renames", "--null",
              "--help"},
    .optionalValues = {"--porcelain", "--untracked-files", "--ignored", "--ignore-submodules",
                       "--column", "--find-renames"},
    .attached = {"-u"}};
const Table kGitRevParse = {
    .shortFlags = "q",
    .flags = {"--show-toplevel", "--verify", "--quiet", "--git-dir", "--is-inside-work-tree",
              "--is-inside-git-dir", "--symbolic-full-name", "--symbolic", "--show-prefix",
              "--show-cdup", "--absolute-git-dir", "--git-common-dir", "--is-bare-repository",
              "--is-shallow-repository", "--all", "--show-superproject-working-tree",
              "--local-env-vars", "--sq", "--revs-only", "--no-revs", "--flags", "--no-flags",
              "--default", "--show-object-format", "--show-ref-format"},
    .values = {"--git-path", "--since", "--until", "--after", "--before", "--exclude"},
    .optionalValues = {"--short", "--branches", "--tags", "--remotes", "--disambiguate",
                       "--abbrev-ref"}};
const Table kGitLsFiles = {
    .shortFlags = "cdoiusmkztvfR",
    .flags = {"--cached", "--deleted", "--others", "--ignored", "--stage", "--unmerged",
              "--killed", "--modified", "--exclude-standard", "--error-unmatch", "--full-name",
              "--recurse-submodules", "--directory", "--no-empty-directory", "--eol",
              "--deduplicate", "--sparse", "--resolve-undo", "--debug"},
    .values = {"--exclude", "--exclude-from", "--exclude-per-directory", "--with-tree",
               "--format"},
    .optionalValues = {"--abbrev"},
    .attached = {"-x", "-X"}};
const Table kGitBlame = {
    .shortFlags = "bltsecwnpfM0123456789",
    .shortValues = "L",
    .flags = {"--root", "--show-stats", "--reverse", "--first-parent", "--porcelain",
              "--line-porcelain", "--incremental", "--show-name", "--show-number",
              "--show-email", "--minimal", "--color-lines", "--color-by-age", "--progress",
              "--no-progress"},
    .values = {"--since", "--date", "--ignore-rev", "--ignore-revs-file", "--abbrev"},
    .attached = {"-M", "-C"}};
const Table kGitTagList = {
    .shortFlags = "li",
    .flags = {"--list", "--ignore-case", "--no-column", "--omit-empty"},
    .values = {"--sort", "--contains", "--no-contains", "--merged", "--no-merged", "--points-at",
               "--format"},
    .optionalValues = {"--column"},
    .attached = {"-n"}};
const Table kGitConfigRead = {
    .shortFlags = "lz",
    .flags = {"--get", "--get-all", "--get-regexp", "--list", "--local", "--global", "--system",
              "--worktree", "--show-origin", "--show-scope", "--null", "--name-only",
              "--includes", "--no-includes", "--bool", "--int", "--bool-or-int", "--path",
              "--expiry-date"},
    .values = {"--type", "--default", "--file", "--blob"}};
const Table kGitRemoteUrl = {.flags = {"--push", "--all"}};
const Table kGitRemoteShow = {.shortFlags = "n"};

// npm, pnpm and yarn: what they list and show. Not --userconfig, --globalconfig, --prefix or a
// script shell (npm's settings may name programs), --web (a browser).
const Table kNpmList = {
    .shortFlags = "algp",
    .flags = {"--all", "--long", "--json", "--parseable", "--global", "--link", "--unicode",
              "--workspaces", "--production", "--dev", "--package-lock-only", "--no-color",
              "--no-unicode", "--help"},
    .values = {"--depth", "--omit", "--include", "--workspace"}};
const Table kNpmView = {.flags = {"--json", "--no-color", "--help"},
                        .values = {"--registry", "--workspace"}};
const Table kNpmConfigRead = {.shortFlags = "l", .flags = {"--json", "--long", "--global"},
                              .values = {"--location"}};
const Table kNpmSearch = {.shortFlags = "lp",
                          .flags = {"--json", "--long", "--parseable", "--no-description",
                                    "--prefer-online", "--prefer-offline"},
                          .values = {"--searchlimit", "--searchopts", "--searchexclude",
                                     "--registry"}};
const Table kNpmRoot = {.shortFlags = "g", .flags = {"--global"}};

// pip: what is installed, and what an installed package holds.
const Table kPipList = {
    .shortFlags = "oulev",
    .flags = {"--outdated", "--uptodate", "--editable", "--local", "--user", "--not-required",
              "--exclude-editable", "--include-editable", "--pre", "--verbose", "--quiet",
              "--no-color", "--disable-pip-version-check"},
    .values = {"--format", "--exclude", "--path", "--index-url", "--extra-index-url"}};
const Table kPipShow = {.shortFlags = "fv",
                        .flags = {"--files", "--verbose", "--no-color",
                                  "--disable-pip-version-check"}};
const Table kPipFreeze = {.shortFlags = "l", .shortValues = "r",
                          .flags = {"--all", "--local", "--user", "--exclude-editable",
                                    "--no-color", "--disable-pip-version-check"},
                          .values = {"--requirement", "--path", "--exclude"}};

// docker: what the daemon runs and holds (through its socket).
const Table kDockerPs = {.shortFlags = "aqsl", .shortValues = "fn",
                         .flags = {"--all", "--quiet", "--size", "--no-trunc", "--latest"},
                         .values = {"--last", "--format", "--filter"}};
const Table kDockerImages = {.shortFlags = "aq", .shortValues = "f",
                             .flags = {"--all", "--quiet", "--digests", "--no-trunc", "--tree"},
                             .values = {"--format", "--filter"}};
const Table kDockerFormat = {.shortValues = "f", .values = {"--format"}};
const Table kDockerLogs = {.shortFlags = "ft", .shortValues = "n",
                           .flags = {"--follow", "--timestamps", "--details"},
                           .values = {"--tail", "--since", "--until"}};

// go and cargo: versions, settings and what a crate depends on (cargo runs no build script for
// these).
const Table kGoEnv = {.flags = {"-json", "-changed"}, .clusters = false};
const Table kGoVersion = {.flags = {"-m", "-v", "-json"}, .clusters = false};
const Table kCargoTree = {
    .shortFlags = "divq",
    .shortValues = "ep",
    .flags = {"--workspace", "--all-features", "--no-default-features", "--duplicates",
              "--no-dedupe", "--offline", "--frozen", "--locked", "--quiet", "--verbose",
              "--all-targets", "--ignore-rust-version", "--help"},
    .values = {"--depth", "--edges", "--prefix", "--invert", "--package", "--exclude",
               "--target", "--features", "--manifest-path", "--charset", "--format", "--color"}};

// gh: what a repository's pull requests, issues and runs hold. Not --web (a browser).
const Table kGh = {
    .shortFlags = "c",
    .shortValues = "RqtLsaAlBHSi",
    .flags = {"--comments", "--name-only", "--patch", "--required", "--watch", "--fail-fast",
              "--exit-status", "--log", "--log-failed", "--verbose", "--help", "--draft",
              "--archived", "--no-archived", "--fork", "--source", "--private", "--public",
              "--internal"},
    .values = {"--repo", "--json", "--jq", "--template", "--limit", "--state", "--assignee",
               "--author", "--label", "--base", "--head", "--search", "--app", "--color",
               "--interval", "--branch", "--workflow", "--event", "--user", "--status",
               "--job", "--attempt", "--visibility", "--topic", "--language", "--mention",
               "--milestone", "--hostname"}};

// kubectl: what a cluster holds, with the user's own kubeconfig. Not --kubeconfig (a file whose
// users may run exec plugins), --token, --as (another identity), the files it writes
// (--cache-dir, --profile-output), nor --raw.
const Table kKubectl = {
    .shortFlags = "ARwfp",
    .shortValues = "nolcL",
    .flags = {"--all-namespaces", "--no-headers", "--show-labels", "--show-kind", "--watch",
              "--watch-only", "--ignore-not-found", "--output-watch-events", "--follow",
              "--previous", "--timestamps", "--all-containers", "--prefix", "--client",
              "--show-managed-fields", "--recursive", "--help"},
    .values = {"--namespace", "--output", "--selector", "--field-selector", "--sort-by",
               "--label-columns", "--chunk-size", "--context", "--cluster", "--user",
               "--request-timeout", "--container", "--tail", "--since", "--since-time",
               "--limit-bytes", "--template", "--subresource", "--max-log-requests",
               "--pod-running-timeout", "--server-print", "--allow-missing-template-keys"}};

// The desktop's sessions and packages: names, and options that pick what is shown.
const Table kLoginctl = {.shortFlags = "al", .shortValues = "po",
                         .flags = {"--no-pager", "--no-legend", "--all", "--full", "--value"},
                         .values = {"--property", "--output"}};
const Table kAptList = {.shortFlags = "a",
                        .flags = {"--installed", "--upgradable", "--all-versions",
                                  "--manual-installed"}};
const Table kAptShow = {.shortFlags = "a", .flags = {"--all-versions", "--full"}};
const Table kBrew = {.shortFlags = "1lrt",
                     .flags = {"--formula", "--formulae", "--cask", "--casks", "--versions",
                               "--pinned", "--installed", "--verbose", "--quiet", "--tree",
                               "--full-name"},
                     .optionalValues = {"--json"}};

const std::map<std::string_view, std::vector<Row>, std::less<>> &rowsByProgram()
{
    static const std::map<std::string_view, std::vector<Row>, std::less<>> table = {
        // "branch" is judged word by word (gitBranchOnlyLists).
        {"git",
         {{"status", false, &kGitStatus}, {"log", false, &kGitLog}, {"diff", false, &kGitLog},
          {"show", false, &kGitLog}, {"shortlog", false, &kGitLog},
          {"remote", true}, {"remote -v", true}, {"remote --verbose", true},
          {"remote show", false, &kGitRemoteShow, Access::network, "", "-n"},
          {"remote get-url", false, &kGitRemoteUrl},
          {"rev-parse", false, &kGitRevParse}, {"ls-files", false, &kGitLsFiles},
          {"blame", false, &kGitBlame}, {"describe", false, &kGitLog},
          {"tag", true}, {"tag -l", false, &kGitTagList}, {"tag --list", false, &kGitTagList},
          {"config --get", false, &kGitConfigRead}, {"config --get-all", false, &kGitConfigRead},
          {"config --get-regexp", false, &kGitConfigRead},
          {"config --list", false, &kGitConfigRead}, {"config -l", false, &kGitConfigRead},
          {"reflog", true}, {"reflog show", false, &kGitLog}, {"reflog exists"},
          {"stash list", false, &kGitLog}}},
        {"npm",
         {{"ls", false, &kNpmList}, {"list", false, &kNpmList},
          {"view", false, &kNpmView, Access::network}, {"info", false, &kNpmView, Access::network},
          {"outdated", false, &kNpmList, Access::network}, {"-v", true}, {"--version", true},
          {"config get", false, &kNpmConfigRead}, {"config list", false, &kNpmConfigRead},
          {"config ls", false, &kNpmConfigRead}, {"root", false, &kNpmRoot},
          {"bin", false, &kNpmRoot}, {"search", false, &kNpmSearch, Access::network}}},
        {"pnpm", {{"ls", false, &kNpmList}, {"list", false, &kNpmList},
                  {"outdated", false, &kNpmList, Access::network}, {"-v", true},
                  {"--version", true}}},
        {"yarn", {{"list", false, &kNpmList}, {"info", false, &kNpmView, Access::network},
                  {"-v", true}, {"--version", true}, {"why"}}},
        // -e and -p run the script they are given.
        {"node", {{"-v", true}, {"--version", true}}},
        {"python3", {{"--version", true}, {"-V", true}}},
        {"python", {{"--version", true}, {"-V", true}}},
        {"pip", {{"list", false, &kPipList, Access::local, "-o --outdated -u --uptodate"}, {"show", false, &kPipShow},
                 {"freeze", false, &kPipFreeze}, {"--version", true}}},
        {"pip3", {{"list", false, &kPipList, Access::local, "-o --outdated -u --uptodate"}, {"show", false, &kPipShow},
                  {"freeze", false, &kPipFreeze}, {"--version", true}}},
        {"swift", {{"--version", true}}},
        {"xcodebuild", {{"-version", true}, {"-list", true}, {"-showsdks", true}}},
        {"brew", {{"list", false, &kBrew}, {"info", false, &kBrew, Access::network},
                  {"search", false, &kBrew, Access::network}, {"--version", true},
                  {"config", true}, {"outdated", false, &kBrew, Access::network},
                  {"deps", false, &kBrew}}},
        {"docker", {{"ps", false, &kDockerPs, Access::dockerSocket},
                    {"images", false, &kDockerImages, Access::dockerSocket},
                    {"version", false, &kDockerFormat, Access::dockerSocket},
                    {"info", false, &kDockerFormat, Access::dockerSocket},
                    {"logs", false, &kDockerLogs, Access::dockerSocket}}},
        // go may fetch the toolchain a module asks for.
        {"go", {{"version", false, &kGoVersion, Access::network},
                {"env", false, &kGoEnv, Access::network}}},
        {"cargo", {{"--version", true}, {"-V", true},
                   {"tree", false, &kCargoTree, Access::network}}},
        {"rustc", {{"--version", true}, {"-V", true}, {"-vV", true}}},
        {"java", {{"-version", true}, {"--version", true}}},
        // The reading forms only: "gh issue delete", "gh repo edit", "gh pr review" and the
        // like change things, and "gh auth token" (or a status that shows the token) prints
        // a credential.
        {"gh",
         {{"pr list", false, &kGh, Access::network}, {"pr view", false, &kGh, Access::network},
          {"pr status", false, &kGh, Access::network}, {"pr diff", false, &kGh, Access::network},
          {"pr checks", false, &kGh, Access::network},
          {"issue list", false, &kGh, Access::network},
          {"issue view", false, &kGh, Access::network},
          {"issue status", false, &kGh, Access::network},
          {"repo view", false, &kGh, Access::network},
          {"repo list", false, &kGh, Access::network},
          {"run list", false, &kGh, Access::network}, {"run view", false, &kGh, Access::network},
          {"status", false, &kGh, Access::network},
          {"auth status", true, nullptr, Access::network}}},
        {"kubectl", {{"get", false, &kKubectl, Access::network},
                     {"describe", false, &kKubectl, Access::network},
                     {"logs", false, &kKubectl, Access::network},
                     {"version", false, &kKubectl, Access::network}}},
        // The desktop's settings, sound, sessions and packages on Linux: their reading verbs,
        // given names. "set", "reset", "write", "load", "install", "remove" and the like change
        // things.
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
         {{"list-sessions", false, &kLoginctl}, {"session-status", false, &kLoginctl},
          {"show-session", false, &kLoginctl}, {"list-users", false, &kLoginctl},
          {"user-status", false, &kLoginctl}, {"show-user", false, &kLoginctl},
          {"list-seats", false, &kLoginctl}, {"seat-status", false, &kLoginctl},
          {"show-seat", false, &kLoginctl}}},
        {"apt",
         {{"list", false, &kAptList}, {"show", false, &kAptShow}, {"search", false, &kAptShow},
          {"policy"}, {"depends"}, {"rdepends"}, {"showsrc"}, {"--version", true}}},
        {"apt-cache",
         {{"policy"}, {"show", false, &kAptShow}, {"showpkg"}, {"showsrc"}, {"search"},
          {"depends"}, {"rdepends"}, {"madison"}, {"stats", true}, {"pkgnames"},
          {"--version", true}}},
        // dpkg's actions are options; these only read its database.
        {"dpkg",
         {{"-l"}, {"--list"}, {"-L"}, {"--listfiles"}, {"-s"}, {"--status"}, {"-S"},
          {"--search"}, {"-p"}, {"--print-avail"}, {"--get-selections"},
          {"--print-architecture", true}, {"--version", true}}},
    };
    return table;
}
// clang-format on

// The words of a row's subcommand.
std::vector<std::string_view> wordsOf(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Whether `args` hold one of `options` (space-separated): a word equal to one, or a cluster of
// short options ("-lo") holding a one-letter one.
bool givesAnyOf(std::span<const Word> args, std::string_view options)
{
    const auto wanted = wordsOf(options);
    return std::any_of(args.begin(), args.end(), [&](const Word &word) {
        if (!word.literal)
            return false;
        const std::string_view value = word.value;
        return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view option) {
            if (value == option)
                return true;
            return option.size() == 2 && option[0] == '-' && option[1] != '-' && value.size() > 2 &&
                   value[0] == '-' && value[1] != '-' &&
                   value.find(option[1], 1) != std::string_view::npos;
        });
    });
}

// nmcli takes any start of an object or command word, and the first name that fits wins:
// whether `word` is a cut-short form of a name in `reading` that no name in `changing` shares.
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

} // namespace

bool hasRows(std::string_view program)
{
    return rowsByProgram().contains(program);
}

const Row *readingRow(std::string_view program, std::span<const Word> args)
{
    const auto found = rowsByProgram().find(program);
    if (found == rowsByProgram().end())
        return nullptr;
    // The longest row the words start with ("remote show" before "remote").
    const Row *best = nullptr;
    size_t bestLength = 0;
    for (const auto &row : found->second) {
        const auto words = wordsOf(row.words);
        if (words.size() > args.size() || words.size() <= bestLength)
            continue;
        bool matches = true;
        for (size_t i = 0; i < words.size(); ++i)
            matches = matches && args[i].literal && args[i].value == words[i];
        if (matches) {
            best = &row;
            bestLength = words.size();
        }
    }
    if (!best)
        return nullptr;
    const auto rest = args.subspan(bestLength);
    if (best->exact)
        return rest.empty() ? best : nullptr;
    if (best->options)
        return ReadingOptions::onlyReadsWith(*best->options, rest) ? best : nullptr;
    // Names only: every word surely no option.
    return std::all_of(rest.begin(), rest.end(),
                       [](const Word &word) { return word.isCertainlyOperand(); })
               ? best
               : nullptr;
}

Row::Access accessOf(const Row &row, std::span<const Word> args)
{
    if (row.access == Row::Access::local && !row.networkWith.empty() &&
        givesAnyOf(args, row.networkWith))
        return Row::Access::network;
    if (row.access == Row::Access::network && !row.localWith.empty() &&
        givesAnyOf(args, row.localWith))
        return Row::Access::local;
    return row.access;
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
