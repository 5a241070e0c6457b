#include "OndrixApp/Diagnostics/LiveCheckSandbox.h"

#include "OndrixApp/Diagnostics/HeldFolder.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ondrix {

namespace {

namespace fs = std::filesystem;

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "ondrix-check-" and the marker's digits: the names of what the calendar row makes.
bool isMadeName(std::string_view name)
{
    using TaskCatalog::kMadeNamePrefix;
    return name.size() == kMadeNamePrefix.size() + TaskCatalog::kMarkerDigits &&
           name.starts_with(kMadeNamePrefix) && allDigits(name.substr(kMadeNamePrefix.size()));
}

// The suffix a sandbox's name ends with, after its time and a hyphen: what mkdtemp fills in.
constexpr size_t kSuffixLength = 6;

bool isSandboxName(std::string_view name)
{
    if (!name.starts_with(kLiveCheckSandboxPrefix))
        return false;
    std::string_view rest = name.substr(kLiveCheckSandboxPrefix.size());
    // Earlier builds named a sandbox by its time alone.
    if (const size_t hyphen = rest.find('-'); hyphen != std::string_view::npos) {
        const std::string_view suffix = rest.substr(hyphen + 1);
        if (suffix.size() != kSuffixLength ||
            !std::all_of(suffix.begin(), suffix.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            }))
            return false;
        rest = rest.substr(0, hyphen);
    }
    return allDigits(rest);
}

bool isKind(const fs::path &path, mode_t kind)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// Removes what the calendar row wrote down: its events and calendars, then the calendar folder
// it made when that is empty again. Anything named otherwise is not the row's and stays.
void removeRecorded(const fs::path &sandbox)
{
    std::optional<std::string> text;
    try {
        text = readFileIfExists(sandbox / TaskCatalog::kCalendarRecord);
    } catch (const std::exception &) {
    }
    if (!text)
        return;
    std::vector<fs::path> events, calendars, roots;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string kind = line.substr(0, space);
        const fs::path path = line.substr(space + 1);
        if (!path.is_absolute())
            continue;
        if (kind == "event")
            events.push_back(path);
        else if (kind == "calendar")
            calendars.push_back(path);
        else if (kind == "root")
            roots.push_back(path);
    }
    std::error_code ignored;
    for (const fs::path &event : events) {
        const std::string name = event.filename().string();
        if (name.ends_with(".ics") && isMadeName(name.substr(0, name.size() - 4)) &&
            isKind(event, S_IFREG))
            ::unlink(event.c_str());
    }
    for (const fs::path &calendar : calendars) {
        const std::string name = calendar.filename().string();
        if (!isMadeName(name))
            continue;
        for (const fs::path &made : {calendar, calendar.parent_path() / ("." + name + ".new")}) {
            if (isKind(made, S_IFDIR))
                fs::remove_all(made, ignored);
        }
    }
    for (const fs::path &root : roots)
        ::rmdir(root.c_str()); // only when nothing else is in it
}

// Removes `path` and then each folder above it, up to and with `top`, that it leaves empty.
void removeWithEmptyParents(const fs::path &path, const fs::path &top)
{
    std::error_code ignored;
    if (!fs::remove_all(path, ignored) || ignored)
        return;
    for (fs::path folder = path.parent_path(); folder.string().size() >= top.string().size();
         folder = folder.parent_path()) {
        if (::rmdir(folder.c_str()) != 0 || folder == top)
            break;
    }
}

// The editor keeps a copy of each file it changes as <backups>/<time>/<the file's absolute
// path>: the copies of the sandbox's files go with the sandbox.
void removeBackupsOf(const fs::path &sandbox, const fs::path &backups)
{
    std::vector<fs::path> names{sandbox.relative_path()};
    std::error_code failed;
    const fs::path resolved = fs::weakly_canonical(sandbox, failed);
    if (!failed && resolved != sandbox)
        names.push_back(resolved.relative_path());
    for (fs::directory_iterator it(backups, failed), end; !failed && it != end;
         it.increment(failed)) {
        if (!isKind(it->path(), S_IFDIR))
            continue;
        for (const fs::path &name : names) {
            const fs::path copies = it->path() / name;
            if (isKind(copies, S_IFDIR))
                removeWithEmptyParents(copies, it->path());
        }
    }
    // The editor makes the folder for its first backup: left empty, it would be the run's.
    ::rmdir(backups.c_str());
}

} // namespace

LiveCheckSandbox makeLiveCheckSandbox(const fs::path &workspace, long long unixTime)
{
    LiveCheckSandbox made;
    // What is missing above the sandbox, the deepest first, so it can go again afterwards.
    std::error_code failed;
    for (fs::path folder = workspace; !folder.empty() && !fs::exists(folder, failed) && !failed;
         folder = folder.parent_path()) {
        made.madeAbove.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    fs::create_directories(workspace, failed);
    const std::string pattern =
        (workspace / (std::string(kLiveCheckSandboxPrefix) + std::to_string(unixTime) + "-"))
            .string() +
        std::string(kSuffixLength, 'X');
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Made exclusively under a name of its own, private from the start.
        std::string name = pattern;
        if (!::mkdtemp(name.data()))
            break;
        made.path = name;
        // A start that took the new folder for a leftover in the moment before the lock has
        // removed it by then: another is made.
        if ((made.lock = holdFolder(made.path)).isValid())
            return made;
    }
    if (made.path.empty())
        made.path = pattern;
    return made;
}

void removeLiveCheckSandbox(const LiveCheckSandbox &sandbox, const fs::path &backups)
{
    removeLiveCheckSandbox(sandbox.path, backups);
    for (const fs::path &folder : sandbox.madeAbove)
        if (::rmdir(folder.c_str()) != 0)
            break;
}

void removeLiveCheckSandbox(const fs::path &sandbox, const fs::path &backups)
{
    removeRecorded(sandbox);
    std::error_code ignored;
    fs::remove_all(sandbox, ignored);
    removeBackupsOf(sandbox, backups);
}

void removeLeftoverLiveCheckSandboxes(const fs::path &workspace, const fs::path &backups)
{
    std::error_code failed;
    for (fs::directory_iterator it(workspace, failed), end; !failed && it != end;
         it.increment(failed)) {
        if (!isSandboxName(it->path().filename().string()))
            continue;
        // A live check that runs holds its sandbox; only one that was killed lets go.
        const FileDescriptor folder = takeUnheldFolder(it->path());
        if (!folder.isValid())
            continue;
        removeLiveCheckSandbox(it->path(), backups);
    }
}

} // namespace ondrix
