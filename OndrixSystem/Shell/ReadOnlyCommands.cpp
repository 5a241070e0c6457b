#include "OndrixSystem/Shell/ReadOnlyCommands.h"

#include "OndrixSystem/Shell/GitConfigSafety.h"
#include "OndrixSystem/Shell/HarmlessVariables.h"
#include "OndrixSystem/Shell/Invocations.h"
#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/ReadingOptions.h"
#include "OndrixSystem/Shell/SubcommandTables.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondrix::ReadOnlyCommands {

namespace {

using ShellSyntax::Assignment;
using ShellSyntax::Redirection;
using ShellSyntax::Word;

// Look-ups one repository's configuration may take from the budget.
constexpr size_t kRepositoryLookups = 16;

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

// Whether a redirection only discards output, duplicates or closes a descriptor, or reads a
// file.
bool isHarmless(const Redirection &redirection)
{
    using Op = Redirection::Op;
    const auto &target = redirection.target;
    switch (redirection.op) {
    case Op::output:
    case Op::append:
    case Op::outputAndError:
    case Op::appendOutputAndError:
        return target.literal && target.value == "/dev/null";
    case Op::duplicateInput:
    case Op::duplicateOutput:
        return true;
    case Op::input:
        return target.understood;
    default:
        return false; // here-documents and strings, read-write opens
    }
}

// Whether a git reading command reads a repository that names no program, in every folder it
// may run in. "git remote show" contacts the remotes it names: only configured ones.
bool gitReadsSafely(std::span<const std::string_view> args, const Place &place)
{
    std::optional<std::set<std::string>> remotes;
    for (const auto &folder : place.folders) {
        if (folder.kind == PathNames::Folder::Kind::project && place.trusted) {
            remotes = std::set<std::string>(); // none known
            continue;
        }
        if (folder.kind != PathNames::Folder::Kind::known)
            return false;
        if (!place.budget.take(kRepositoryLookups))
            return false;
        auto repository = GitConfigSafety::inspect(folder.path, place.dataFolder.home);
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

// Project files that make a program run another one of their choosing: rustup's toolchain file
// names any toolchain (a path on disk included), which cargo and rustc then run; cargo's
// settings name the rustc and the wrappers it runs; yarn's settings name the yarn to run
// (yarnPath).
const std::vector<std::string_view> &projectRunnerFiles(std::string_view program)
{
    static const std::vector<std::string_view> rustc = {"rust-toolchain", "rust-toolchain.toml"};
    static const std::vector<std::string_view> cargo = {"rust-toolchain", "rust-toolchain.toml",
                                                        ".cargo/config", ".cargo/config.toml"};
    static const std::vector<std::string_view> yarn = {".yarnrc.yml", ".yarnrc"};
    static const std::vector<std::string_view> none;
    if (program == "cargo")
        return cargo;
    if (program == "rustc")
        return rustc;
    if (program == "yarn")
        return yarn;
    return none;
}

// Whether none of `files` lies in any folder the command may run in, or above it.
bool noProjectRunner(std::string_view program, const Place &place)
{
    const auto &files = projectRunnerFiles(program);
    if (files.empty())
        return true;
    for (const auto &folder : place.folders) {
        if (folder.kind == PathNames::Folder::Kind::project && place.trusted)
            continue;
        if (folder.kind != PathNames::Folder::Kind::known)
            return false;
        std::error_code error;
        for (auto at = folder.path;; at = at.parent_path()) {
            for (const auto file : files) {
                if (!place.budget.take())
                    return false;
                if (std::filesystem::exists(std::filesystem::symlink_status(at / file, error)))
                    return false;
            }
            if (at == at.parent_path() || at.empty())
                break;
        }
    }
    return true;
}

// NAME=value written as a word (env's): as the assignment it makes.
std::optional<Assignment> assignmentOf(const Word &word)
{
    if (!word.literal)
        return std::nullopt;
    const auto equals = word.value.find('=');
    if (equals == std::string::npos || !ShellSyntax::isName(word.value.substr(0, equals)))
        return std::nullopt;
    Assignment assignment;
    assignment.name = word.value.substr(0, equals);
    assignment.value = ShellSyntax::literalWord(std::string_view(word.value).substr(equals + 1));
    assignment.raw = word.value;
    return assignment;
}

// Whether a program and its words, with the assignments made for it, only read.
bool acceptsWords(std::span<const Assignment> assignments, std::span<const Word> words,
                  const Place &place, int depth)
{
    if (words.empty() || depth > 8)
        return false;
    const auto &first = words.front();
    // A command name that zsh expands ($=var, =prog, $'...', quotes, escapes, globs) is not
    // known until the shell runs it.
    if (!ShellSyntax::isPlainCommandName(first))
        return false;
    const std::string_view written = first.value;
    if (written.find('/') != std::string_view::npos && !isSystemProgramPath(written))
        return false;
    const auto name = Invocations::lastPathComponent(written);
    if (!std::all_of(assignments.begin(), assignments.end(), [&](const Assignment &assignment) {
            return HarmlessVariables::isHarmless(assignment, name);
        }))
        return false;
    const auto args = words.subspan(1);
    std::vector<std::string_view> values;
    for (const auto &word : args)
        values.push_back(word.value);

    // export in any form changes what every later command of the shell runs with, also a bare
    // "export NAME" of a variable set before.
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
            std::any_of(values.begin(), values.begin() + static_cast<long>(*at),
                        [](std::string_view word) {
                            return word.find_first_of("vV") != std::string_view::npos;
                        });
        if (looksUp || *at == args.size())
            return true;
        auto rest = args.subspan(*at);
        std::vector<Assignment> own;
        while (!rest.empty()) {
            const auto assignment = name == "env" ? assignmentOf(rest.front()) : std::nullopt;
            if (!assignment)
                break;
            own.push_back(*assignment);
            rest = rest.subspan(1);
        }
        if (rest.empty())
            return true; // env with assignments alone prints the environment
        return acceptsWords(own, rest, place, depth + 1);
    }

    // Every reading program is judged by its table of harmless forms.
    if (isReadingProgram(name))
        return ReadingOptions::onlyReads(name, args);

    // The other programs by their subcommands, so a word whose value is not known may not
    // stand where an option could.
    const auto endOfOptions = std::find_if(args.begin(), args.end(), [](const Word &word) {
        return word.literal && word.value == "--";
    });
    if (std::any_of(args.begin(), endOfOptions,
                    [](const Word &word) { return !word.literal && !word.isCertainlyOperand(); }))
        return false;
    if (name == "go" && SubcommandTables::goEnvWrites(values))
        return false;
    if (name == "nmcli")
        return SubcommandTables::nmcliOnlyReads(values);
    if (name == "systemctl")
        return SubcommandTables::systemctlOnlyReads(values);
    if (!SubcommandTables::hasRows(name))
        return false;
    if (name == "git" && SubcommandTables::gitWritesOutput(values))
        return false;
    if (name == "git" && !values.empty() && values.front() == "branch")
        return SubcommandTables::gitBranchOnlyLists(
                   std::span<const std::string_view>(values).subspan(1)) &&
               gitReadsSafely(values, place);
    if (name == "go" && !values.empty() && values.front() == "list")
        return ReadingOptions::onlyReads("go list", args.subspan(1));
    if (SubcommandTables::readingRow(name, args))
        return (name != "git" || gitReadsSafely(values, place)) && noProjectRunner(name, place);
    return false;
}

} // namespace

bool isReadingProgram(std::string_view program)
{
    return ReadingOptions::hasEntry(program) || program == "env" || program == "command";
}

bool readsOnly(const ShellSyntax::SimpleCommand &command, const Place &place)
{
    if (command.kind != ShellSyntax::SimpleCommand::Kind::plain)
        return false;
    if (!std::all_of(command.redirections.begin(), command.redirections.end(),
                     [](const Redirection &redirection) { return isHarmless(redirection); }))
        return false;
    // A word with an expansion other than a plain parameter or a glob may assign, glob a value
    // or run code.
    if (std::any_of(command.words.begin(), command.words.end(),
                    [](const Word &word) { return !word.understood; }))
        return false;
    // Assignments standing alone change the shell for every later command (zsh's path, cdpath,
    // fpath and manpath arrays among them).
    return acceptsWords(command.assignments, command.words, place, 0);
}

Needs needsOf(const ShellSyntax::SimpleCommand &command)
{
    using Access = SubcommandTables::Row::Access;
    Needs needs;
    if (command.kind != ShellSyntax::SimpleCommand::Kind::plain)
        return needs;
    for (const auto &run : Invocations::runsOf(command)) {
        if (const auto *table = OptionTables::table(run.name)) {
            needs.network = needs.network || table->network;
        } else if (const auto *row = SubcommandTables::readingRow(run.name, run.args)) {
            const Access access = SubcommandTables::accessOf(*row, run.args);
            needs.network = needs.network || access == Access::network;
            needs.dockerSocket = needs.dockerSocket || access == Access::dockerSocket;
        } else if (run.name == "go" && !run.args.empty() && run.args.front().value == "list") {
            // go list may fetch the modules it lists.
            needs.network = true;
        }
    }
    return needs;
}

} // namespace ondrix::ReadOnlyCommands
