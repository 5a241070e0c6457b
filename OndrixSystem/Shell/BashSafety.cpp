#include "OndrixSystem/Shell/BashSafety.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "OndrixSystem/Shell/CommandTree.h"
#include "OndrixSystem/Shell/Destroyers.h"
#include "OndrixSystem/Shell/FolderMoves.h"
#include "OndrixSystem/Shell/GitRewrites.h"
#include "OndrixSystem/Shell/HandedCode.h"
#include "OndrixSystem/Shell/Invocations.h"
#include "OndrixSystem/Shell/JudgingBudget.h"
#include "OndrixSystem/Shell/OptionTables.h"
#include "OndrixSystem/Shell/PathNames.h"
#include "OndrixSystem/Shell/PatternRows.h"
#include "OndrixSystem/Shell/PowerCommands.h"
#include "OndrixSystem/Shell/ProtectedPaths.h"
#include "OndrixSystem/Shell/ReadOnlyCommands.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace ondrix::BashSafety {

namespace {

namespace fs = std::filesystem;
using PathNames::Folder;
using ShellSyntax::Redirection;
using ShellSyntax::SimpleCommand;
using ShellSyntax::Word;

// Shell code handed to a shell inside a command is read this deep.
constexpr int kMaxCodeDepth = 4;

// Programs that read the files of a folder they are given, and of every folder in it (grep -r,
// rg, ag, diff -r, git diff --no-index): over a folder that holds the data folder they read the
// stored keys.
bool readsFoldersWhole(std::string_view program, std::span<const Word> args)
{
    if (program == "rg" || program == "ag")
        return true;
    for (const auto &word : args) {
        if (!word.literal)
            continue;
        const std::string_view value = word.value;
        if (value == "--")
            break;
        if (program == "grep" || program == "egrep") {
            if (value == "--recursive" || value == "--dereference-recursive" ||
                value == "--directories=recurse" ||
                (value.starts_with('-') && !value.starts_with("--") &&
                 value.find_first_of("rR") != std::string_view::npos))
                return true;
            if (value == "-d" || value == "--directories")
                return true; // its value may be "recurse"
        }
        // git diff and its kin compare two folders of any place with --no-index.
        if (program == "git" && value == "--no-index")
            return true;
        if (program == "diff" &&
            (value == "--recursive" || (value.starts_with('-') && !value.starts_with("--") &&
                                        value.find('r') != std::string_view::npos)))
            return true;
    }
    return false;
}

// Whether a word holds a parameter whose value the classifier does not know, and which may be
// any text: not $HOME nor $XDG_DATA_HOME (known), nor one of zsh's own numbers.
bool holdsValueNotKnown(const Word &word)
{
    static const std::set<std::string_view> kKnown = {
        "HOME", "XDG_DATA_HOME", "PPID",    "UID",    "EUID",    "GID",
        "EGID", "RANDOM",        "SECONDS", "LINENO", "COLUMNS", "LINES"};
    return std::any_of(word.parts.begin(), word.parts.end(), [](const auto &part) {
        return part.kind == ShellSyntax::WordPart::Kind::parameter && !kKnown.contains(part.text);
    });
}

// The programs whose first operand is a pattern or a program of their own, not a file, unless
// an option gives it (grep -e, jq -f).
bool takesPatternFirst(std::string_view program, std::span<const Word> args)
{
    static const std::set<std::string_view> kPatternFirst = {"grep", "egrep", "fgrep", "rg",
                                                             "ag",   "jq",    "yq"};
    if (!kPatternFirst.contains(program))
        return false;
    return std::none_of(args.begin(), args.end(), [](const Word &word) {
        if (!word.literal || !word.value.starts_with('-'))
            return false;
        const std::string_view value = word.value;
        if (value.starts_with("--"))
            return value.starts_with("--regexp") || value.starts_with("--file") ||
                   value.starts_with("--from-file");
        return value.find_first_of("ef") != std::string_view::npos;
    });
}

// The operands of a program that reads what the files it is given hold whose value is not known
// before the shell runs ("$f", "./$f", "${f}rix/x"): the value may name the data folder (a
// value set by an earlier command). Not the first operand of a program that takes a pattern
// there.
std::vector<const Word *> valuesNotKnownRead(const Invocations::Run &run)
{
    std::vector<const Word *> words;
    const auto *table = OptionTables::table(run.name);
    if (!table || table->network || table->anyWords || ProtectedPaths::showsNamesOnly(run.name))
        return words;
    bool patternLeft = takesPatternFirst(run.name, run.args);
    bool endOfOptions = false;
    for (const auto &word : run.args) {
        const bool option =
            !endOfOptions && word.literal && word.value.starts_with('-') && word.value != "-";
        if (word.literal && word.value == "--" && !endOfOptions) {
            endOfOptions = true;
            continue;
        }
        if (option)
            continue;
        if (patternLeft) {
            patternLeft = false;
            continue;
        }
        if (holdsValueNotKnown(word))
            words.push_back(&word);
    }
    return words;
}

// The fetchers send what they read on their input.
bool isFetcher(std::string_view program)
{
    return program == "http" || program == "https" || program == "curl" || program == "wget";
}

// The whole judgement of one command text, and what it keeps from one simple command to the
// next.
class Judge
{
public:
    Judge(const DataFolder &dataFolder, ProtectedPaths::Places &places, JudgingBudget &budget,
          bool trusted)
        : m_dataFolder(dataFolder), m_places(places), m_budget(budget), m_trusted(trusted)
    {}

    // The risk of `text`, starting in any of `starts`. `depth`: how deep in code handed to a
    // shell it is.
    ToolRisk judge(std::string_view text, std::vector<Folder> starts, int depth);

private:
    const DataFolder &m_dataFolder;
    ProtectedPaths::Places &m_places;
    JudgingBudget &m_budget;
    bool m_trusted;
    // A link an earlier command made may lead a later path anywhere.
    bool m_linksMayChange = false;
    // The block devices earlier commands made.
    std::vector<PathNames::Named> m_devicesMade;
    // The words of the current command already judged to name no protected target, by the way
    // they were judged: the programs a launcher may start share their words.
    std::set<std::tuple<const Word *, const Folder *, int>> m_judgedSafe;

    ToolRisk judgeCommand(const SimpleCommand &command, const SimpleCommand *piped,
                          const std::vector<Folder> &folders, int depth);
    // Whether a word may name the data folder; `secrets` is set where one may name what /proc
    // shows of other processes.
    bool namesDataFolder(const SimpleCommand &command, const std::vector<Folder> &folders,
                         bool wholeFolders, std::string_view program, bool &secrets);
    bool destroys(const SimpleCommand &command, std::span<const Invocations::Run> runs,
                  const std::vector<Folder> &folders, bool readOnly, int depth);
    bool damageIsProtected(const Destroyers::Damage &damage, const std::vector<Folder> &folders);
    bool wordIsProtected(const Word &word, const Folder &folder, bool entryItself, bool intoFolders,
                         bool contentsOnly, bool anyWord);
    bool namedIsProtected(PathNames::Named named, const Folder &folder, bool intoFolders,
                          bool contentsOnly = false);
    bool redirectionsDestroy(const SimpleCommand &command, const std::vector<Folder> &folders);
    bool isDeviceMade(const PathNames::Named &named) const;
};

// Every word of a command: its arguments, assignment values and array words, redirection
// targets.
template <typename Visit> bool anyWord(const SimpleCommand &command, Visit &&visit)
{
    for (const auto &word : command.words) {
        if (visit(word))
            return true;
    }
    for (const auto &assignment : command.assignments) {
        if (visit(assignment.value))
            return true;
        for (const auto &element : assignment.elements) {
            if (visit(element))
                return true;
        }
    }
    for (const auto &redirection : command.redirections) {
        if (redirection.op != Redirection::Op::hereDocument && visit(redirection.target))
            return true;
    }
    return false;
}

// The texts a word may hand a program as a path besides its whole value: what follows "=" in an
// option ("--file=PATH") and from the first "/" of an option ("-f/PATH").
std::vector<std::string> attachedPaths(const Word &word)
{
    std::vector<std::string> texts;
    if (!word.literal || !word.value.starts_with('-'))
        return texts;
    if (const auto equals = word.value.find('='); equals != std::string::npos)
        texts.push_back(word.value.substr(equals + 1));
    if (const auto slash = word.value.find('/'); slash != std::string::npos)
        texts.push_back(word.value.substr(slash));
    return texts;
}

ToolRisk Judge::judge(std::string_view text, std::vector<Folder> starts, int depth)
{
    const auto tree = ShellSyntax::read(text);
    ToolRisk risk = ToolRisk::readOnly;
    if (!tree.complete || tree.substitutes)
        risk = ToolRisk::sideEffect;
    // A redirection to /dev/null leaves a command read-only only as the command's one ">".
    size_t outputs = 0;
    bool toNull = false;
    for (const auto &command : tree.commands) {
        for (const auto &redirection : command.redirections) {
            if (redirection.written.find('>') == std::string::npos)
                continue;
            ++outputs;
            toNull = toNull || (redirection.writes() && redirection.target.literal &&
                                redirection.target.value == "/dev/null");
        }
    }
    if (toNull && outputs > 1)
        risk = ToolRisk::sideEffect;

    FolderMoves moves(std::move(starts), m_dataFolder);
    const SimpleCommand *previous = nullptr;
    for (const auto &command : tree.commands) {
        const auto &folders = moves.before(command);
        const SimpleCommand *piped =
            command.joined == SimpleCommand::Joined::pipe ? previous : nullptr;
        risk = std::max(risk, judgeCommand(command, piped, folders, depth));
        if (risk == ToolRisk::irreversible)
            return risk;
        if (m_linksMayChange)
            moves.linksMayChange();
        moves.after(command);
        previous = &command;
    }
    if (m_budget.spent())
        risk = std::max(risk, ToolRisk::sideEffect);
    return risk;
}

ToolRisk Judge::judgeCommand(const SimpleCommand &command, const SimpleCommand *piped,
                             const std::vector<Folder> &folders, int depth)
{
    if (PatternRows::irreversible(command, piped))
        return ToolRisk::irreversible;
    // zsh runs code while expanding (e) flags and glob qualifiers, whatever the command is.
    if (anyWord(command, [](const Word &word) { return PatternRows::expansionRunsCode(word); }))
        return ToolRisk::irreversible;

    const auto runs = command.kind == SimpleCommand::Kind::plain ? Invocations::runsOf(command)
                                                                 : std::vector<Invocations::Run>{};
    const std::string program = runs.empty() ? std::string() : runs.front().name;
    const auto args = runs.empty() ? std::span<const Word>() : runs.front().args;
    bool secrets = false;
    // The shell's own moves read nothing: what follows them is judged in the folders they lead
    // to (a cd back up from a folder not known may name any folder).
    const bool moves = runs.size() == 1 && (program == "cd" || program == "pushd" ||
                                            program == "popd" || program == "chdir");
    if (!moves &&
        namesDataFolder(command, folders, readsFoldersWhole(program, args), program, secrets))
        return ToolRisk::irreversible;
    for (const auto &run : runs) {
        if (!valuesNotKnownRead(run).empty())
            return ToolRisk::irreversible;
    }
    const ReadOnlyCommands::Place place{folders, m_trusted, m_dataFolder, m_budget};
    const bool readOnly = ReadOnlyCommands::readsOnly(command, place);
    if (destroys(command, runs, folders, readOnly, depth))
        return ToolRisk::irreversible;
    if (!readOnly)
        return ToolRisk::sideEffect;
    if (secrets)
        return ToolRisk::sideEffect;
    // The rows of side effects, for programs judged by their subcommands.
    if (program != "nmcli" && program != "systemctl" && !OptionTables::table(program) &&
        PatternRows::sideEffect(command))
        return ToolRisk::sideEffect;
    // A fetcher may send what it reads on its input: any file redirected into it, and what is
    // piped into HTTPie (its request's body) unless it is told to ignore it.
    for (const auto &run : runs) {
        if (!isFetcher(run.name))
            continue;
        if (std::any_of(command.redirections.begin(), command.redirections.end(),
                        [](const Redirection &r) { return r.feedsInput(); }))
            return ToolRisk::sideEffect;
        const bool ignoresInput = std::any_of(run.args.begin(), run.args.end(), [](const Word &w) {
            return w.literal && (w.value == "--ignore-stdin" || w.value == "-I");
        });
        if (command.pipedIn && run.name != "curl" && run.name != "wget" && !ignoresInput)
            return ToolRisk::sideEffect;
    }
    return ToolRisk::readOnly;
}

bool Judge::namesDataFolder(const SimpleCommand &command, const std::vector<Folder> &folders,
                            bool wholeFolders, std::string_view program, bool &secrets)
{
    const std::string ownName = m_dataFolder.path.filename().string();
    auto check = [&](const PathNames::Named &named) {
        secrets = secrets || ProtectedPaths::mayNameProcessSecrets(named, program);
        return m_places.mayNameDataFolder(named, wholeFolders);
    };
    return anyWord(command,
                   [&](const Word &word) {
                       // The data folder's own files, wherever the folder is reached from.
                       if (word.value.find("Ondrix/secrets") != std::string::npos ||
                           (!ownName.empty() &&
                            word.value.find(ownName + "/secrets") != std::string::npos))
                           return true;
                       // An option written alone ("-la") names no path; what it carries attached is
                       // read below.
                       const bool option = word.literal && word.value.starts_with('-') &&
                                           word.value.find_first_of("/=") == std::string::npos;
                       if (option)
                           return false;
                       for (const auto &folder : folders) {
                           if (check(PathNames::nameOf(word, folder, m_dataFolder, m_budget)))
                               return true;
                           for (const auto &text : attachedPaths(word)) {
                               if (check(PathNames::nameOfText(text, folder, m_budget)))
                                   return true;
                           }
                       }
                       return false;
                   }) ||
           (wholeFolders && [&] {
               // Searching the folder it runs in.
               const auto here = ShellSyntax::literalWord(".");
               return std::any_of(folders.begin(), folders.end(), [&](const Folder &folder) {
                   return m_places.mayNameDataFolder(
                       PathNames::nameOf(here, folder, m_dataFolder, m_budget), true);
               });
           }());
}

bool Judge::isDeviceMade(const PathNames::Named &named) const
{
    for (const auto &made : m_devicesMade) {
        for (const auto &a : made.candidates) {
            for (const auto &b : named.candidates) {
                if (PathNames::mayBe(b, a) || PathNames::mayBe(a, b))
                    return true;
            }
        }
    }
    return false;
}

bool Judge::namedIsProtected(PathNames::Named named, const Folder &folder, bool intoFolders,
                             bool contentsOnly)
{
    if (contentsOnly) {
        // What the folder holds, not the folder itself.
        for (auto &candidate : named.candidates)
            candidate.push_back("entry");
        intoFolders = false;
    }
    if (intoFolders) {
        // Into a folder that is there, what is replaced is an entry of it.
        for (auto &candidate : named.candidates) {
            if (named.relative || candidate.empty())
                continue;
            std::string path;
            for (const auto &part : candidate)
                path += "/" + part;
            struct stat info;
            if (!PathNames::isPattern(path) && ::stat(path.c_str(), &info) == 0 &&
                S_ISDIR(info.st_mode))
                candidate.push_back("entry");
        }
    }
    return m_places.mayNameProtectedTarget(named, folder) || ProtectedPaths::mayNameDisk(named) ||
           isDeviceMade(named);
}

// Whether a word a program may destroy what it names by may name a protected target. `anyWord`:
// the program has no table, so only words that name a path on disk, or are written as a path,
// count.
bool Judge::wordIsProtected(const Word &word, const Folder &folder, bool entryItself,
                            bool intoFolders, bool contentsOnly, bool anyWord)
{
    if (anyWord) {
        if (!word.literal && word.value.find('/') == std::string::npos &&
            !word.value.starts_with('~'))
            return false; // a value not known: no table says it names anything
        if (word.literal && word.value.starts_with('-')) {
            for (const auto &text : attachedPaths(word)) {
                if (namedIsProtected(PathNames::nameOfText(text, folder, m_budget), folder, false))
                    return true;
            }
            return false;
        }
    }
    auto named = PathNames::nameOf(word, folder, m_dataFolder, m_budget, !entryItself);
    if (anyWord && named.writtenRelative && word.value.find('/') == std::string::npos &&
        !word.value.starts_with('.')) {
        // A plain name (an argument, a subcommand) counts only when it names an entry there.
        if (folder.kind != Folder::Kind::known || named.anything)
            return false;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(folder.path / word.value, error)))
            return false;
    }
    // A link an earlier command made may lead a path through it anywhere.
    if (!anyWord && m_linksMayChange && (!entryItself || word.value.find('/') != std::string::npos))
        return true;
    return namedIsProtected(std::move(named), folder, intoFolders, contentsOnly);
}

bool Judge::damageIsProtected(const Destroyers::Damage &damage, const std::vector<Folder> &folders)
{
    using Table = Destroyers::Damage::Table;
    if (damage.table == Table::leavesInPlace)
        return false;
    if (damage.outOfSight)
        return true;
    const bool anyWord = damage.table == Table::unknown;
    for (const auto &folder : folders) {
        for (const auto *word : damage.targets) {
            // Where the options were not read, an option written as one is no target (what it
            // carries attached still is).
            const bool option = damage.unread && word->literal && word->value.starts_with('-');
            const int way = (anyWord || option ? 1 : 0) | (damage.entryItself ? 2 : 0) |
                            (damage.intoFolders ? 4 : 0) | (damage.contentsOnly ? 8 : 0) |
                            (damage.recursive ? 16 : 0);
            if (m_judgedSafe.contains({word, &folder, way}))
                continue;
            if (wordIsProtected(*word, folder, damage.entryItself, damage.intoFolders,
                                damage.contentsOnly, anyWord || option))
                return true;
            if (damage.recursive &&
                m_places.mayLieInHome(PathNames::nameOf(*word, folder, m_dataFolder, m_budget)))
                return true;
            m_judgedSafe.insert({word, &folder, way});
        }
        for (const auto &text : damage.texts) {
            if (text.empty())
                continue;
            auto named = PathNames::nameOfText(text, folder, m_budget);
            if (text.find_first_of("$`") != std::string::npos)
                return true;
            if (namedIsProtected(std::move(named), folder, damage.intoFolders))
                return true;
        }
    }
    return false;
}

bool Judge::redirectionsDestroy(const SimpleCommand &command, const std::vector<Folder> &folders)
{
    for (const auto &redirection : command.redirections) {
        if (!redirection.writes())
            continue;
        const auto &target = redirection.target;
        for (const auto &folder : folders) {
            auto named = PathNames::nameOf(target, folder, m_dataFolder, m_budget);
            // A write to a disk, however the disk is named; a target not known may be one.
            if (named.anything || ProtectedPaths::mayNameDisk(named) || isDeviceMade(named))
                return true;
            // ">" replaces what a protected target holds; ">>" adds to it.
            if (redirection.truncates() && m_places.mayNameProtectedTarget(named, folder))
                return true;
            if (redirection.truncates() && m_linksMayChange)
                return true;
        }
    }
    return false;
}

// `runs`: the programs of `command` (Invocations::runsOf), none unless it is a plain one.
bool Judge::destroys(const SimpleCommand &command, std::span<const Invocations::Run> runs,
                     const std::vector<Folder> &folders, bool readOnly, int depth)
{
    m_judgedSafe.clear();
    if (redirectionsDestroy(command, folders))
        return true;
    if (command.kind != SimpleCommand::Kind::plain || command.words.empty())
        return false;
    std::vector<std::string> environment;
    for (const auto &assignment : command.assignments)
        environment.push_back(assignment.name);
    // What a here-string or a here-document written out hands a shell on its input.
    std::optional<std::string> input;
    for (const auto &redirection : command.redirections) {
        if (redirection.op == Redirection::Op::hereString && redirection.target.literal)
            input = redirection.target.value;
        if (redirection.op == Redirection::Op::hereDocument && !redirection.bodyExpands)
            input = redirection.body;
    }
    std::vector<Folder> runFolders = folders;
    bool linksMade = false;
    for (const auto &run : runs) {
        // A program word that is not literal text may be any program: one that deletes what it
        // is given, switches the computer off or empties the trash.
        if (run.name.empty())
            return true;
        const auto &name = run.name;
        const auto args = run.args;
        linksMade = linksMade || Destroyers::makesLinks(name);
        if (Destroyers::cannotBeUndone(name, args) || PowerCommands::endsSessionOrPower(name, args))
            return true;
        if (HandedCode::isScriptInterpreter(name) && HandedCode::runsUnreadCode(name, args))
            return true;
        if (HandedCode::isAwk(name) && HandedCode::awkRunsUnreadCode(args))
            return true;
        if (name == "xargs" || name == "parallel") {
            const auto program = Destroyers::listProgram(name, args);
            if (!program || Destroyers::deletesOrRuns(*program) || HandedCode::isAwk(*program))
                return true;
        }
        const auto code = HandedCode::shellCode(name, args, input);
        if (code.kind == HandedCode::ShellCode::Kind::unread)
            return true;
        if (code.kind == HandedCode::ShellCode::Kind::text) {
            if (depth >= kMaxCodeDepth)
                return true;
            if (judge(code.text, runFolders, depth + 1) == ToolRisk::irreversible)
                return true;
        }
        if (name == "git") {
            for (const auto &folder : runFolders) {
                const auto where = folder.kind == Folder::Kind::known
                                       ? std::optional<fs::path>(folder.path)
                                       : std::nullopt;
                if (GitRewrites::discards(args, where, environment))
                    return true;
            }
        }
        if (name == "find") {
            if (Destroyers::findDeletes(args, ReadOnlyCommands::isReadingProgram)) {
                Destroyers::Damage damage;
                damage.table = Destroyers::Damage::Table::destroys;
                damage.targets = Destroyers::findStarts(args);
                damage.recursive = true;
                damage.contentsOnly = true;
                if (damageIsProtected(damage, runFolders))
                    return true;
            }
            for (size_t i = 0; i + 1 < args.size(); ++i) {
                // The actions that print to a file write it over.
                const auto &value = args[i].value;
                if (value == "-fprint" || value == "-fprint0" || value == "-fls" ||
                    value == "-fprintf") {
                    Destroyers::Damage damage;
                    damage.table = Destroyers::Damage::Table::destroys;
                    damage.targets.push_back(&args[i + 1]);
                    if (damageIsProtected(damage, runFolders))
                        return true;
                }
            }
        }
        if (name == "mknod") {
            if (const auto made = Destroyers::blockDeviceMade(args)) {
                for (const auto &folder : runFolders)
                    m_devicesMade.push_back(
                        PathNames::nameOf(**made, folder, m_dataFolder, m_budget));
            }
        }
        if (!readOnly && damageIsProtected(Destroyers::damageOf(name, args), runFolders))
            return true;
        if (name == "env") {
            // env's own assignments are the program's environment; -C runs it elsewhere.
            for (const auto &word : args) {
                if (word.literal && word.value.find('=') != std::string::npos &&
                    !word.value.starts_with('-'))
                    environment.push_back(word.value.substr(0, word.value.find('=')));
            }
            if (Destroyers::envMayMoveFolder(args))
                runFolders = {Folder{Folder::Kind::unknown, {}}};
        }
    }
    // Any word of a command that writes may name a disk.
    if (!readOnly && !Destroyers::onlyNamesItsArguments(runs.front().name)) {
        for (const auto &word : command.words) {
            for (const auto &folder : folders) {
                const auto named = PathNames::nameOf(word, folder, m_dataFolder, m_budget);
                if (ProtectedPaths::mayNameDisk(named) || isDeviceMade(named))
                    return true;
            }
        }
    }
    if (linksMade)
        m_linksMayChange = true;
    return false;
}

ToolRisk classifyFrom(std::string_view command, const DataFolder &dataFolder, Folder start,
                      const fs::path &workspace, bool trusted)
{
    const std::string text = trimmingWhitespaceAndNewlines(command);
    if (text.empty())
        return ToolRisk::readOnly;
    ProtectedPaths::Places places(dataFolder, workspace);
    JudgingBudget budget;
    Judge judge(dataFolder, places, budget, trusted);
    return judge.judge(text, {std::move(start)}, 0);
}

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

ToolRisk classify(std::string_view command, const DataFolder &dataFolder)
{
    return classifyFrom(command, dataFolder, Folder{Folder::Kind::project, {}}, {}, true);
}

ToolRisk classify(std::string_view command, const DataFolder &dataFolder,
                  const std::optional<std::filesystem::path> &startFolder,
                  const std::filesystem::path &workspace)
{
    Folder start;
    if (startFolder && startFolder->is_absolute())
        start = Folder{Folder::Kind::known, startFolder->lexically_normal()};
    return classifyFrom(command, dataFolder, std::move(start), workspace, false);
}

bool isAwayFromHomes(const std::filesystem::path &folder, const DataFolder &dataFolder)
{
    if (!folder.is_absolute())
        return false;
    // The home folders under the names their links resolve to as well: the shell reports
    // where it is by the resolved name.
    std::vector<PathNames::Components> homes;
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
        for (const auto &name : {path, resolved}) {
            auto parts = PathNames::componentsOf(name);
            if (parts.empty())
                continue;
            if (holdsHomes)
                parts.push_back("*");
            homes.push_back(std::move(parts));
        }
    }
    const auto resolved = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    for (const auto &name : {folder, resolved}) {
        // A ".." may climb anywhere: only a normal path is shown away.
        if (std::any_of(name.begin(), name.end(), [](const auto &part) { return part == ".."; }))
            return false;
        const auto parts = PathNames::componentsOf(name);
        for (const auto &home : homes) {
            if (PathNames::mayBeTopOf(parts, home))
                return false;
        }
    }
    return true;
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

} // namespace ondrix::BashSafety
