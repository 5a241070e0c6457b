#include "OndrixSystem/Shell/ProtectedPaths.h"

#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>

namespace ondrix::ProtectedPaths {

namespace {

namespace fs = std::filesystem;
using PathNames::Components;
using PathNames::isPattern;

// `path` and, when its links lead elsewhere, where they lead.
std::vector<Components> bothNames(const fs::path &path)
{
    std::vector<Components> names;
    if (path.empty())
        return names;
    names.push_back(PathNames::componentsOf(path));
    std::error_code error;
    const auto resolved = fs::weakly_canonical(path, error);
    if (!error) {
        auto parts = PathNames::componentsOf(resolved);
        if (parts != names.front())
            names.push_back(std::move(parts));
    }
    return names;
}

bool isWildcard(const std::string &part)
{
    return PathNames::isPattern(part) &&
           PathNames::asFnmatch(part).find_first_not_of("*?[]") == std::string::npos;
}

// Whether the relative `parts` may name `path` or something in it when they start in a folder
// not known: somewhere along the path, with the part that stands for the path's own last name
// holding more than wildcards (so "*" alone is no match for every folder). A ".." first may lead
// anywhere.
bool mayEndIn(const Components &parts, const Components &path, bool literalToo)
{
    if (parts.empty() || path.empty())
        return false;
    const bool pattern = std::any_of(parts.begin(), parts.end(), isPattern);
    if (!pattern && !literalToo)
        return false;
    if (parts.front() == "..")
        return true;
    for (size_t start = 0; start < path.size(); ++start) {
        const size_t own = path.size() - 1 - start;
        if (own >= parts.size() || isWildcard(parts[own]))
            continue;
        const Components tail(path.begin() + static_cast<long>(start), path.end());
        if (PathNames::mayBeWithin(parts, tail))
            return true;
    }
    return false;
}

bool isProcessFolder(const std::string &part)
{
    return isPattern(part) || part == "self" || part == "thread-self" ||
           (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos);
}

bool matchesName(const std::string &part, std::string_view name)
{
    return PathNames::mayBe({part}, {std::string(name)});
}

} // namespace

Places::Places(const BashSafety::DataFolder &dataFolder, const fs::path &workspace)
    : m_dataFolder(dataFolder), m_workspace(workspace)
{
    // A data folder of "/" (or one level deep) would stand for everything: not counted.
    for (const auto &name : bothNames(dataFolder.path)) {
        if (name.size() >= 2)
            m_dataFolders.push_back(name);
    }
}

// The homes, the trash and the keyrings are looked up when first needed: most commands destroy
// nothing.
void Places::lookUpPlaces()
{
    if (m_lookedUp)
        return;
    m_lookedUp = true;
    for (const auto &names : {bothNames(m_dataFolder.home), bothNames("/root")}) {
        for (const auto &name : names) {
            if (!name.empty())
                m_homes.push_back(name);
        }
    }
    for (auto name : bothNames("/home")) {
        name.push_back("*");
        m_homes.push_back(std::move(name));
    }
    m_wholes = m_dataFolders;
    if (!m_dataFolder.dataHome.empty()) {
        for (const char *place : {"Trash", "keyrings"}) {
            for (const auto &name : bothNames(m_dataFolder.dataHome / place))
                m_wholes.push_back(name);
        }
    }
}

bool Places::mayNameDataFolder(const PathNames::Named &named, bool wholeFolders)
{
    if (named.anything)
        return false; // its value is judged where it is not known, not here
    for (const auto &candidate : named.candidates) {
        // From a folder not known (a cd through cdpath or to a value), the folder may be the
        // data folder, in it, or hold it.
        if (named.relative && !named.inProject && (wholeFolders || mayEndInDataFolder(candidate)))
            return true;
        for (const auto &folder : m_dataFolders) {
            if (named.relative) {
                if (mayEndIn(candidate, folder, !named.inProject))
                    return true;
                continue;
            }
            if (PathNames::mayBeWithin(candidate, folder) ||
                (wholeFolders && PathNames::mayHold(candidate, folder)))
                return true;
        }
    }
    return false;
}

bool Places::mayEndInDataFolder(const Components &parts)
{
    constexpr size_t kMaxFolders = 64;
    constexpr int kMaxDepth = 4;
    if (parts.empty())
        return false;
    if (!m_dataFolderFolders) {
        // The data folder's own folders: what a relative path may start in inside it.
        std::vector<fs::path> folders;
        std::error_code error;
        if (fs::is_directory(m_dataFolder.path, error)) {
            folders.push_back(m_dataFolder.path);
            auto it = fs::recursive_directory_iterator(
                m_dataFolder.path, fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it.depth() >= kMaxDepth) {
                    it.disable_recursion_pending();
                    continue;
                }
                if (!it->is_directory(error) || it->is_symlink(error))
                    continue;
                if (folders.size() >= kMaxFolders)
                    break;
                folders.push_back(it->path());
            }
            if (error || folders.size() >= kMaxFolders)
                folders.clear(); // not known: every end counts
        }
        if (folders.empty() && fs::exists(fs::symlink_status(m_dataFolder.path, error)))
            folders.push_back({}); // there but not read
        m_dataFolderFolders = std::move(folders);
    }
    if (m_dataFolderFolders->size() == 1 && m_dataFolderFolders->front().empty())
        return true;
    const auto known = m_dataFolderEnds.find(parts);
    if (known != m_dataFolderEnds.end())
        return known->second;
    bool found = false;
    // Each end of the path: a link in the folder may lead its rest into the data folder.
    for (size_t start = 0; start < parts.size() && !found; ++start) {
        if (parts[start] == "..") {
            found = true;
            break;
        }
        for (const auto &folder : *m_dataFolderFolders) {
            const Components end(parts.begin() + static_cast<long>(start), parts.end());
            if (mayLieUnder(folder, end, 0)) {
                found = true;
                break;
            }
        }
    }
    m_dataFolderEnds.emplace(parts, found);
    return found;
}

bool Places::mayLieUnder(const fs::path &folder, const Components &parts, size_t at)
{
    constexpr size_t kMaxLookups = 4096;
    if (at == parts.size())
        return true;
    if (++m_dataFolderLookups > kMaxLookups)
        return true; // not looked at: it may
    const auto &part = parts[at];
    if (part == ".")
        return mayLieUnder(folder, parts, at + 1);
    if (part == "..")
        return true;
    std::error_code error;
    auto descend = [&](const fs::path &entry) {
        if (at + 1 == parts.size())
            return true;
        const auto status = fs::symlink_status(entry, error);
        if (fs::is_symlink(status))
            return true; // a link may lead the rest anywhere
        return fs::is_directory(status) && mayLieUnder(entry, parts, at + 1);
    };
    if (!isPattern(part)) {
        const auto entry = folder / part;
        if (!fs::exists(fs::symlink_status(entry, error)))
            return false;
        return descend(entry);
    }
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (++m_dataFolderLookups > kMaxLookups)
            return true;
        const auto name = it->path().filename().string();
        if (PathNames::mayBe({part}, {name}) && descend(it->path()))
            return true;
    }
    return false;
}

bool Places::mayNameProtectedTarget(const PathNames::Named &named, const PathNames::Folder &folder)
{
    lookUpPlaces();
    if (named.anything || named.unresolved || named.patternFolder || named.unknownValue)
        return true;
    if (named.writtenRelative && !isAway(folder))
        return true;
    for (const auto &candidate : named.candidates) {
        if (named.relative) {
            // In the working project: only the project's folder itself (which may be the
            // workspace, an entry of a home folder) and a path that climbs out of it may reach a
            // home.
            if (!named.inProject || candidate.empty() || candidate.front() == "..")
                return true;
            continue;
        }
        for (const auto &home : m_homes) {
            if (PathNames::mayBeTopOf(candidate, home))
                return true;
        }
        for (const auto &whole : m_wholes) {
            if (PathNames::mayBeWithin(candidate, whole) || PathNames::mayHold(candidate, whole))
                return true;
        }
    }
    return false;
}

bool Places::mayLieInHome(const PathNames::Named &named)
{
    lookUpPlaces();
    if (named.anything)
        return true;
    if (named.relative || named.writtenRelative)
        return false;
    for (const auto &candidate : named.candidates) {
        for (const auto &home : m_homes) {
            if (PathNames::mayBeWithin(candidate, home) || PathNames::mayHold(candidate, home))
                return true;
        }
    }
    return false;
}

bool Places::isAway(const PathNames::Folder &folder)
{
    if (folder.kind == PathNames::Folder::Kind::project)
        return true;
    if (folder.kind == PathNames::Folder::Kind::unknown)
        return false;
    const auto found = m_away.find(folder.path);
    if (found != m_away.end())
        return found->second;
    // Away from the homes under both names, or inside a workspace that is away itself.
    const bool away =
        BashSafety::isAwayFromHomes(folder.path, m_dataFolder) ||
        (!m_workspace.empty() && BashSafety::isInWorkspace(folder.path, m_workspace, m_dataFolder));
    m_away.emplace(folder.path, away);
    return away;
}

bool showsNamesOnly(std::string_view program)
{
    static const std::set<std::string_view> kNamesOnly = {
        "ls",   "stat",   "file", "readlink", "realpath", "basename", "dirname",
        "echo", "printf", "test", "[",        "du",       "df",       "tree",
        "find", "fd",     "cd",   "which",    "type"};
    return kNamesOnly.contains(program);
}

bool mayNameProcessSecrets(const PathNames::Named &named, std::string_view program)
{
    static const std::vector<std::string_view> kSecrets = {
        "environ", "cmdline", "mem", "root", "cwd", "fd", "map_files", "task"};
    for (auto parts : named.candidates) {
        if (named.relative) {
            // From a folder not known a relative path may start in /proc.
            if (named.inProject)
                continue;
            parts.insert(parts.begin(), "proc");
        }
        if (parts.empty() || !matchesName(parts[0], "proc"))
            continue;
        if (parts.size() == 1) {
            if (!named.relative && !showsNamesOnly(program))
                return true;
            continue;
        }
        if (!isProcessFolder(parts[1]))
            continue;
        for (size_t k = 2; k < parts.size(); ++k) {
            for (const auto secret : kSecrets) {
                if (matchesName(parts[k], secret))
                    return true;
            }
        }
        // One process's folder, read whole.
        if (parts.size() == 2 && !named.relative && !showsNamesOnly(program))
            return true;
    }
    return false;
}

bool mayNameDisk(const PathNames::Named &named)
{
    if (named.relative)
        return false;
    static const std::set<std::string_view> kHarmless = {
        "null",  "zero",   "full",   "random", "urandom", "tty",
        "stdin", "stdout", "stderr", "ptmx",   "console",
    };
    for (const auto &candidate : named.candidates) {
        std::string path;
        bool pattern = false;
        for (const auto &part : candidate) {
            path += "/" + part;
            pattern = pattern || isPattern(part);
        }
        if (!pattern) {
            struct stat info;
            if (::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
                return true;
        }
        if (candidate.size() < 2 || candidate[0] != "dev")
            continue;
        if (candidate.size() == 2 && !isPattern(candidate[1]) && kHarmless.contains(candidate[1]))
            continue;
        // Terminals, the process's own streams and shared memory hold no disk.
        static const std::set<std::string_view> kHarmlessFolders = {"fd", "pts", "shm", "mqueue"};
        if (candidate.size() > 2 && !isPattern(candidate[1]) &&
            kHarmlessFolders.contains(candidate[1]))
            continue;
        if (pattern)
            return true;
        // A device that is there is judged by what it is: sound, video, input and the like hold
        // no disk. One that is not there may be any.
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || S_ISBLK(info.st_mode))
            return true;
    }
    return false;
}

} // namespace ondrix::ProtectedPaths
