#include "OndrixSystem/Shell/FolderMoves.h"

#include <algorithm>
#include <span>

namespace ondrix {

namespace {

using PathNames::Folder;
using ShellSyntax::SimpleCommand;
using ShellSyntax::Word;
using ShellSyntax::WordPart;

// Folders deeper than this count as not known: each word is judged in every folder, along its
// whole path, so a chain of moves into ever deeper folders would cost more at every step.
constexpr size_t kMaxDepth = 40;

Folder unknownFolder()
{
    return Folder{Folder::Kind::unknown, {}};
}

Folder knownFolder(const std::filesystem::path &path)
{
    auto normal = path.lexically_normal();
    if (static_cast<size_t>(std::distance(normal.begin(), normal.end())) > kMaxDepth)
        return unknownFolder();
    Folder folder{Folder::Kind::known, std::move(normal)};
    folder.parts = PathNames::componentsOf(folder.path);
    return folder;
}

// The words of a plain command past zsh's precommand modifiers ("command cd" is cd).
std::span<const Word> pastModifiers(const SimpleCommand &command)
{
    std::span<const Word> words(command.words);
    while (!words.empty()) {
        const auto &first = words.front();
        if (!first.literal)
            break;
        const auto &name = first.value;
        if (name == "builtin" || name == "noglob" || name == "nocorrect" || name == "-") {
            words = words.subspan(1);
            continue;
        }
        if (name == "command") {
            words = words.subspan(1);
            while (!words.empty() && words.front().literal && words.front().value == "-p")
                words = words.subspan(1);
            continue;
        }
        break;
    }
    return words;
}

// The path `word` names when zsh takes it as written: the home folder's "~" and $HOME put in;
// nothing when anything else in it expands.
std::optional<std::string> writtenPath(const Word &word, const BashSafety::DataFolder &dataFolder)
{
    std::string text;
    for (const auto &part : word.parts) {
        switch (part.kind) {
        case WordPart::Kind::text:
            if (part.text.find_first_of("*?[") != std::string::npos)
                return std::nullopt; // a pattern
            text += part.text;
            break;
        case WordPart::Kind::quotedText:
            text += part.text;
            break;
        case WordPart::Kind::tilde:
            if (!part.text.empty() || dataFolder.home.empty())
                return std::nullopt;
            text += dataFolder.home.string();
            break;
        case WordPart::Kind::parameter:
            if (part.text != "HOME" || dataFolder.home.empty())
                return std::nullopt;
            text += dataFolder.home.string();
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

bool climbs(const std::filesystem::path &path)
{
    return std::any_of(path.begin(), path.end(), [](const auto &part) { return part == ".."; });
}

} // namespace

FolderMoves::FolderMoves(std::vector<Folder> starts, const BashSafety::DataFolder &dataFolder,
                         size_t maxFolders)
    : m_dataFolder(dataFolder), m_maxFolders(maxFolders)
{
    for (const auto &start : starts)
        add(m_success, start);
}

void FolderMoves::add(std::vector<Folder> &into, const Folder &folder) const
{
    if (std::find(into.begin(), into.end(), folder) != into.end())
        return;
    if (into.size() + 1 >= m_maxFolders && folder.kind != Folder::Kind::unknown) {
        // Past the bound: anywhere.
        add(into, unknownFolder());
        return;
    }
    into.push_back(folder);
}

const std::vector<Folder> &FolderMoves::before(const SimpleCommand &command)
{
    using Joined = SimpleCommand::Joined;
    std::vector<Folder> running;
    m_carrySuccess.clear();
    m_carryFailure.clear();
    switch (command.joined) {
    case Joined::onSuccess:
        // Skipped when the command before failed: that failure carries on.
        running = m_success;
        m_carryFailure = m_failure;
        break;
    case Joined::onFailure:
        running = m_failure;
        m_carrySuccess = m_success;
        break;
    case Joined::pipe:
        // Every command of a pipeline starts where the pipeline starts.
        running = m_running;
        break;
    case Joined::list:
        running = m_success;
        for (const auto &folder : m_failure)
            add(running, folder);
        break;
    }
    if (running.empty())
        running.push_back(unknownFolder());
    m_running = std::move(running);
    return m_running;
}

void FolderMoves::after(const SimpleCommand &command)
{
    // Where the command leaves the shell when it succeeds (a move's destination; a move in a
    // subshell ends with it) and when it fails (where it ran).
    std::vector<Folder> success = m_carrySuccess;
    std::vector<Folder> failure = m_carryFailure;
    for (const auto &folder : m_running) {
        add(failure, folder);
        const auto moved = destination(command, folder);
        if (!moved || command.inSubshell || command.inSubstitution)
            add(success, folder);
        if (moved)
            add(success, *moved);
    }
    m_success = std::move(success);
    m_failure = std::move(failure);
}

std::optional<Folder> FolderMoves::destination(const SimpleCommand &command,
                                               const Folder &from) const
{
    if (command.kind != SimpleCommand::Kind::plain)
        return std::nullopt;
    const auto words = pastModifiers(command);
    if (words.empty())
        return std::nullopt;
    const auto &program = words.front();
    // With AUTO_CD, which an earlier command may set, a folder's name alone moves the shell:
    // any word that looks like a path or expands.
    if (words.size() == 1 && command.assignments.empty() &&
        (!program.literal || program.value.find('/') != std::string::npos ||
         program.value.starts_with('~') || program.value.starts_with('.')))
        return unknownFolder();
    if (!program.literal)
        return std::nullopt; // judged as a program that may be anything
    const auto &name = program.value;
    if (name == "chdir" || name == "pushd" || name == "popd")
        return unknownFolder();
    if (name != "cd")
        return std::nullopt;
    // cd [-qsLP] [--] [PATH]
    std::vector<const Word *> operands;
    bool endOfOptions = false;
    for (const auto &word : words.subspan(1)) {
        if (!endOfOptions && word.literal && word.value == "--") {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && word.literal &&
            (word.value == "-q" || word.value == "-s" || word.value == "-L" || word.value == "-P"))
            continue;
        operands.push_back(&word);
    }
    if (operands.empty()) {
        if (m_dataFolder.home.empty())
            return unknownFolder();
        return knownFolder(m_dataFolder.home);
    }
    if (operands.size() != 1)
        return unknownFolder(); // cd OLD NEW replaces text in the folder's name
    if (m_linksMayChange)
        return unknownFolder();
    const auto written = writtenPath(*operands.front(), m_dataFolder);
    if (!written || written->empty() || *written == "-" || written->starts_with('+') ||
        written->starts_with('-'))
        return unknownFolder();
    const std::filesystem::path path(*written);
    if (path.is_absolute())
        return knownFolder(path);
    // Other relative names are looked up in cdpath first.
    const bool asWritten = *written == "." || *written == ".." || written->starts_with("./") ||
                           written->starts_with("../");
    if (!asWritten)
        return unknownFolder();
    if (from.kind == Folder::Kind::known)
        return knownFolder(from.path / path);
    if (from.kind == Folder::Kind::project && !climbs(path))
        return from;
    return unknownFolder();
}

} // namespace ondrix
