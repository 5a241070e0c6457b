#include "OndrixSystem/Shell/GitRewrites.h"

#include "OndrixSystem/Shell/OptionWords.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace ondrix::GitRewrites {

namespace {

using OptionWords::isOption;
using OptionWords::onlyKnownOptions;
using ShellSyntax::Word;

// The subcommands git has built in (git --list-cmds=main,builtins, less the helpers no one
// types). Any other name is an alias or an added program, which may run anything.
const std::set<std::string_view> &builtIn()
{
    // clang-format off
    static const std::set<std::string_view> names = {
        "add", "am", "annotate", "apply", "archive", "bisect", "blame", "branch", "bugreport",
        "bundle", "cat-file", "check-attr", "check-ignore", "check-mailmap", "check-ref-format",
        "checkout", "checkout-index", "cherry", "cherry-pick", "clean", "clone", "column",
        "commit", "commit-graph", "commit-tree", "config", "count-objects", "credential",
        "describe", "diagnose", "diff", "diff-files", "diff-index", "diff-tree", "difftool",
        "fast-export", "fast-import", "fetch", "fetch-pack", "filter-branch", "fmt-merge-msg",
        "for-each-ref", "format-patch", "fsck", "gc", "grep", "hash-object", "help", "init",
        "interpret-trailers", "log", "ls-files", "ls-remote", "ls-tree", "maintenance", "merge",
        "merge-base", "merge-file", "merge-tree", "mergetool", "mktag", "mktree", "mv",
        "name-rev", "notes", "pack-objects", "pack-refs", "patch-id", "prune", "pull", "push",
        "range-diff", "read-tree", "rebase", "reflog", "remote", "repack", "replace",
        "request-pull", "rerere", "reset", "restore", "rev-list", "rev-parse", "revert", "rm",
        "shortlog", "show", "show-branch", "show-ref", "sparse-checkout", "stage", "stash",
        "status", "stripspace", "submodule", "switch", "symbolic-ref", "tag", "update-index",
        "update-ref", "var", "verify-commit", "verify-pack", "verify-tag", "version",
        "whatchanged", "worktree", "write-tree",
    };
    // clang-format on
    return names;
}

// Whether a word may stand for a path as git reads it: ".", a path from the folder, a
// pattern, pathspec magic, or an existing entry of the folder.
bool mayBePath(const Word &word, const std::optional<std::filesystem::path> &folder)
{
    const auto &text = word.value;
    if (word.literal && text == "-")
        return false; // the branch checked out before
    // Pattern characters make a pathspec (git matches them itself, also when quoted).
    if (!word.literal || !folder || text == "." || text == ".." || text.starts_with(':') ||
        text.starts_with("./") || text.starts_with("../") || text.starts_with('/') ||
        text.find_first_of("*?[]()|<>^#~{}") != std::string::npos)
        return true;
    // An entry that cannot be looked at may be one too.
    std::error_code error;
    return std::filesystem::symlink_status(*folder / text, error).type() !=
           std::filesystem::file_type::not_found;
}

// The words of `args` that are no options, less the values of the `valued` options; after
// "--" every word (those are paths).
struct Operands
{
    std::vector<const Word *> beforeSeparator;
    bool separated = false;
    std::vector<const Word *> afterSeparator;
};

Operands operandsOf(std::span<const Word> args, const std::set<std::string_view> &valued)
{
    Operands found;
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        if (found.separated) {
            found.afterSeparator.push_back(&word);
            continue;
        }
        if (word.value == "--") {
            found.separated = true;
            continue;
        }
        if (isOption(word.value)) {
            if (valued.contains(word.value))
                ++i;
            continue;
        }
        found.beforeSeparator.push_back(&word);
    }
    return found;
}

// "git gc --prune=now" drops the unreachable objects at once, as "git prune" does; gc's own
// expiry (--prune alone, or none) keeps a fortnight of them.
bool gcPrunesNow(std::span<const Word> args)
{
    std::vector<Word> others;
    for (const auto &word : args) {
        if (word.literal && (word.value == "--prune" || word.value == "--prune=never"))
            continue;
        others.push_back(word);
    }
    return !onlyKnownOptions(others,
                             {"--aggressive", "--auto", "--quiet", "--no-prune", "--force",
                              "--keep-largest-pack", "--cruft", "--no-cruft", "--detach",
                              "--no-detach"},
                             {"--max-cruft-size"}, "q");
}

bool resetDiscards(std::span<const Word> args)
{
    // --hard, --merge and --keep change the working tree; the rest move the index or HEAD,
    // which the reflog keeps.
    return !onlyKnownOptions(args,
                             {"--soft", "--mixed", "--quiet", "--no-quiet", "--intent-to-add",
                              "--refresh", "--no-refresh", "--patch", "--pathspec-file-nul",
                              "--no-recurse-submodules"},
                             {"--pathspec-from-file"}, "qNp");
}

bool checkoutDiscards(std::span<const Word> args,
                      const std::optional<std::filesystem::path> &folder)
{
    static const std::set<std::string_view> kValued = {"-b", "-B", "--orphan"};
    const bool known = onlyKnownOptions(
        args,
        {"--quiet", "--progress", "--no-progress", "--track", "--no-track", "--guess", "--no-guess",
         "--detach", "--ignore-other-worktrees", "--no-recurse-submodules", "--overwrite-ignore"},
        {"--orphan", "--track"}, "qtl", "bB");
    if (!known)
        return true;
    const auto operands = operandsOf(args, kValued);
    // Paths after "--" are checked out over the working tree.
    if (operands.separated && !operands.afterSeparator.empty())
        return true;
    const bool namesBranch = std::any_of(args.begin(), args.end(), [](const Word &word) {
        return kValued.contains(word.value) || word.value == "--detach" ||
               (word.value.starts_with("-b") && !word.value.starts_with("--"));
    });
    if (operands.beforeSeparator.size() > 1)
        return true; // a commit and paths
    if (operands.beforeSeparator.empty() || namesBranch)
        return false;
    // One name: a branch or commit to switch to, or a path to check out over local changes.
    return mayBePath(*operands.beforeSeparator.front(), folder);
}

bool switchDiscards(std::span<const Word> args)
{
    return !onlyKnownOptions(args,
                             {"--detach", "--guess", "--no-guess", "--track", "--no-track",
                              "--quiet", "--progress", "--no-progress", "--ignore-other-worktrees",
                              "--no-recurse-submodules"},
                             {"--create", "--force-create", "--orphan", "--track"}, "dtq", "cC");
}

bool restoreDiscards(std::span<const Word> args)
{
    // Only a restore of the index alone keeps the working tree.
    const bool staged = std::any_of(args.begin(), args.end(), [](const Word &word) {
        return word.value == "--staged" || word.value == "-S";
    });
    return !staged || !onlyKnownOptions(args,
                                        {"--staged", "--quiet", "--progress", "--no-progress",
                                         "--patch", "--pathspec-file-nul"},
                                        {"--source", "--pathspec-from-file"}, "Sqp", "s");
}

bool stashDiscards(std::span<const Word> args)
{
    if (args.empty())
        return false;
    const auto &first = args.front();
    if (!first.literal)
        return true;
    // "git stash -k" and its kin push.
    if (isOption(first.value))
        return false;
    static const std::set<std::string_view> kKeeping = {
        "list", "show", "push", "save", "apply", "pop", "branch", "create", "store",
    };
    return !kKeeping.contains(first.value);
}

bool pushRewrites(std::span<const Word> args)
{
    const bool known =
        onlyKnownOptions(args,
                         {"--set-upstream",
                          "--quiet",
                          "--verbose",
                          "--progress",
                          "--no-progress",
                          "--dry-run",
                          "--porcelain",
                          "--tags",
                          "--follow-tags",
                          "--no-follow-tags",
                          "--atomic",
                          "--no-atomic",
                          "--no-verify",
                          "--verify",
                          "--thin",
                          "--no-thin",
                          "--ipv4",
                          "--ipv6",
                          "--all",
                          "--signed",
                          "--no-signed",
                          "--no-recurse-submodules",
                          "--no-force-with-lease"},
                         {"--push-option", "--signed", "--recurse-submodules"}, "uqvn46", "o");
    if (!known)
        return true;
    const auto operands = operandsOf(args, {"-o", "--push-option"});
    std::vector<const Word *> all = operands.beforeSeparator;
    all.insert(all.end(), operands.afterSeparator.begin(), operands.afterSeparator.end());
    return std::any_of(all.begin(), all.end(), [](const Word *word) {
        const auto &text = word->value;
        // A forced ("+src:dst") or deleting (":dst") refspec, a remote helper that runs a
        // program ("ext::cmd"), or a word whose value is not known.
        return !word->literal || text.starts_with('+') || text.starts_with(':') ||
               text.find("::") != std::string::npos;
    });
}

bool rmDiscards(std::span<const Word> args)
{
    return !onlyKnownOptions(
        args,
        {"--cached", "--dry-run", "--quiet", "--ignore-unmatch", "--sparse", "--pathspec-file-nul"},
        {"--pathspec-from-file"}, "rnq");
}

} // namespace

bool configuresGit(std::string_view variable)
{
    return variable == "GIT_CONFIG_COUNT" || variable.starts_with("GIT_CONFIG_KEY_") ||
           variable.starts_with("GIT_CONFIG_VALUE_") || variable == "GIT_CONFIG_PARAMETERS" ||
           variable == "GIT_CONFIG_GLOBAL" || variable == "GIT_CONFIG_SYSTEM" ||
           variable == "GIT_CONFIG" || variable == "GIT_EXEC_PATH";
}

bool movesGit(std::string_view variable)
{
    return variable == "GIT_DIR" || variable == "GIT_WORK_TREE" || variable == "GIT_COMMON_DIR" ||
           variable == "GIT_INDEX_FILE";
}

bool discards(std::span<const Word> args, const std::optional<std::filesystem::path> &folder,
              const std::vector<std::string> &environment)
{
    // clang-format off
    static const std::set<std::string_view> kGlobalFlags = {
        "-p", "--paginate", "-P", "--no-pager", "--bare", "--no-replace-objects",
        "--literal-pathspecs", "--glob-pathspecs", "--noglob-pathspecs", "--icase-pathspecs",
        "--no-optional-locks", "--version", "-v", "--help", "-h", "--html-path", "--man-path",
        "--info-path", "--exec-path",
    };
    // clang-format on
    // Options that point git elsewhere: the subcommand is still judged, but where it runs is
    // no longer the folder's.
    static const std::set<std::string_view> kGlobalValued = {"-C", "--git-dir", "--work-tree",
                                                             "--namespace"};
    std::optional<std::filesystem::path> where = folder;
    for (const auto &variable : environment) {
        if (configuresGit(variable))
            return true;
        if (movesGit(variable))
            where.reset();
    }
    size_t at = 0;
    for (; at < args.size(); ++at) {
        const auto &word = args[at];
        if (!word.literal)
            return true;
        if (!isOption(word.value))
            break;
        if (kGlobalFlags.contains(word.value))
            continue;
        const auto option = std::string_view(word.value).substr(0, word.value.find('='));
        if (kGlobalValued.contains(option)) {
            where.reset();
            if (option.size() == word.value.size())
                ++at;
            continue;
        }
        // -c, --config-env and --exec-path=DIR make git run what they name (an alias, a hook,
        // an editor, its own commands from DIR); anything else is unknown.
        return true;
    }
    if (at >= args.size())
        return false;
    const auto &command = args[at];
    if (!command.literal || !builtIn().contains(command.value))
        return true;
    const auto rest = args.subspan(at + 1);
    const auto &name = command.value;
    if (name == "clean" || name == "filter-branch" || name == "prune" || name == "read-tree" ||
        name == "checkout-index" || name == "update-ref")
        return true;
    if (name == "gc")
        return gcPrunesNow(rest);
    if (name == "reset")
        return resetDiscards(rest);
    if (name == "checkout")
        return checkoutDiscards(rest, where);
    if (name == "switch")
        return switchDiscards(rest);
    if (name == "restore")
        return restoreDiscards(rest);
    if (name == "stash")
        return stashDiscards(rest);
    if (name == "push")
        return pushRewrites(rest);
    if (name == "rm")
        return rmDiscards(rest);
    if (name == "worktree" || name == "submodule") {
        // Their forced removals ("worktree remove -f", "submodule deinit --force") drop
        // uncommitted work.
        return std::any_of(rest.begin(), rest.end(), [](const Word &word) {
            return !word.literal || OptionWords::namesOption(word.value, "--force", 'f');
        });
    }
    return false;
}

} // namespace ondrix::GitRewrites
