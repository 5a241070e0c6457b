#include "OndrixSystem/Editor/FileAccessPolicy.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixSystem/Editor/EditorError.h"
#include "OndrixSystem/Editor/EditorFiles.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix {

namespace {

// The kernel gives up after this many links in one lookup; so do we.
constexpr int kMaxSymlinks = 40;

std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string> &parts)
{
    if (parts.empty())
        return "/";
    std::string path;
    for (const auto &part : parts)
        path += "/" + part;
    return path;
}

// Removes "." components and resolves ".." textually, without looking at the disk.
std::string standardized(std::string_view absolutePath)
{
    std::vector<std::string> kept;
    for (auto &part : components(absolutePath)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    return joined(kept);
}

// Follows every symbolic link of a standardized absolute path, component by component, the way
// the kernel will when the path is opened. Components from the first one that does not exist
// on are kept as written. A dangling link is followed too: judging it by its own name would let
// a create through it land wherever it points.
std::string resolvingSymlinks(const std::string &path)
{
    std::deque<std::string> pending;
    for (auto &part : components(path))
        pending.push_back(std::move(part));
    std::vector<std::string> real;
    std::vector<std::string> missing;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            // Only link targets can bring ".." back at this point.
            if (!missing.empty())
                missing.pop_back();
            else if (!real.empty())
                real.pop_back();
            continue;
        }
        if (!missing.empty()) {
            missing.push_back(std::move(part));
            continue;
        }
        const std::string next = (real.empty() ? "" : joined(real)) + "/" + part;
        struct stat info;
        if (lstat(next.c_str(), &info) != 0) {
            missing.push_back(std::move(part));
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            real.push_back(std::move(part));
            continue;
        }
        if (++links > kMaxSymlinks)
            throw FileSystemError("resolve", path, ELOOP);
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t length = readlink(next.c_str(), target.data(), target.size());
            if (length < 0)
                throw FileSystemError("resolve", next, errno);
            if (static_cast<size_t>(length) < target.size()) {
                target.resize(static_cast<size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (!target.empty() && target.front() == '/')
            real.clear();
        const auto targetParts = components(target);
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }
    real.insert(real.end(), missing.begin(), missing.end());
    return joined(real);
}

// A folder given at creation: absolute, standardized, links resolved where they can be.
std::filesystem::path resolvedFolder(const std::filesystem::path &folder)
{
    std::string text = folder.string();
    if (text.empty())
        return {};
    if (text.front() != '/') {
        std::error_code error;
        const auto current = std::filesystem::current_path(error);
        text = (error ? std::string("/") : current.string()) + "/" + text;
    }
    const std::string path = standardized(text);
    try {
        return resolvingSymlinks(path);
    } catch (const Error &) {
        // A looping folder contains nothing a path could be resolved into.
        return path;
    }
}

bool isInside(const std::string &candidate, const std::filesystem::path &folder)
{
    const std::string &root = folder.native();
    if (root.empty())
        return false;
    if (candidate == root)
        return true;
    // The root folder "/" contains every path, not only itself.
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return candidate.compare(0, prefix.size(), prefix) == 0;
}

// The percent-decoded text, or nullopt when an escape is malformed or the bytes are not UTF-8.
// A decoded NUL is refused too: it would cut the path short at the system call.
std::optional<std::string> removingPercentEncoding(std::string_view text)
{
    auto decoded = percentDecode(text);
    if (!decoded || decoded->find('\0') != std::string::npos || !isValidUTF8(*decoded))
        return std::nullopt;
    return decoded;
}

std::optional<std::string> homeFromPasswordDatabase(const std::string *user)
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        const int result =
            user ? getpwnam_r(user->c_str(), &entry, buffer.data(), buffer.size(), &found)
                 : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (result == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || !found || !found->pw_dir || !*found->pw_dir)
            return std::nullopt;
        return std::string(found->pw_dir);
    }
}

std::string outsideMessage(std::string_view pathText,
                           const std::vector<std::filesystem::path> &roots)
{
    std::string list;
    for (const auto &root : roots) {
        if (!list.empty())
            list += ", ";
        list += root.string();
    }
    return std::string(pathText) + " is outside the folders Ondrix may edit (" + list +
           "). Ask the user to add the folder in Ondrix Settings → General → Computer control & "
           "coding, or work in the workspace.";
}

} // namespace

FileAccessPolicy::FileAccessPolicy(const std::filesystem::path &workspace,
                                   const std::vector<std::filesystem::path> &extraRoots,
                                   const std::filesystem::path &dataFolder)
    : workspace(resolvedFolder(workspace)), dataFolder(resolvedFolder(dataFolder))
{
    for (const auto &root : extraRoots)
        this->extraRoots.push_back(resolvedFolder(root));
}

std::vector<std::filesystem::path> FileAccessPolicy::roots() const
{
    std::vector<std::filesystem::path> all{workspace};
    all.insert(all.end(), extraRoots.begin(), extraRoots.end());
    return all;
}

const std::set<std::string> &FileAccessPolicy::blockedComponents()
{
    static const std::set<std::string> blocked{".ssh", "Keychains", ".gnupg",
                                               ".aws", ".netrc",    ".docker"};
    return blocked;
}

std::string FileAccessPolicy::settingFolder(std::string_view path)
{
    std::string expanded = expandingTilde(path);
    if (expanded.empty() || expanded.front() == '/')
        return expanded;
    const std::string home = expandingTilde("~");
    // No home folder known: nothing better than the text as it is.
    if (home.empty() || home.front() != '/')
        return expanded;
    return (std::filesystem::path(home) / expanded).string();
}

std::string FileAccessPolicy::expandingTilde(std::string_view path)
{
    if (path.empty() || path.front() != '~')
        return std::string(path);
    const size_t slash = path.find('/');
    const std::string user(
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    std::optional<std::string> home;
    if (user.empty()) {
        const char *fromEnvironment = std::getenv("HOME");
        if (fromEnvironment && *fromEnvironment)
            home = fromEnvironment;
        else
            home = homeFromPasswordDatabase(nullptr);
    } else {
        home = homeFromPasswordDatabase(&user);
    }
    if (!home)
        return std::string(path);
    while (home->size() > 1 && home->back() == '/')
        home->pop_back();
    if (rest.empty())
        return *home;
    if (*home == "/")
        return std::string(rest);
    return *home + std::string(rest);
}

std::filesystem::path FileAccessPolicy::resolve(std::string_view pathText) const
{
    std::string text = trimmingWhitespaceAndNewlines(pathText);
    if (text.empty())
        throw EditorError("Missing path.");
    if (auto decoded = removingPercentEncoding(text))
        text = std::move(*decoded);
    // A NUL would cut the path short at the system call, so the checks below would judge a
    // different path than the one opened.
    if (text.find('\0') != std::string::npos)
        throw EditorError(outsideMessage(pathText, roots()));
    text = expandingTilde(text);
    if (text.front() != '/')
        text = workspace.string() + "/" + text;

    const std::string candidate = resolvingSymlinks(standardized(text));

    bool contained = false;
    for (const auto &root : roots())
        contained = contained || isInside(candidate, root);
    if (!contained)
        throw EditorError(outsideMessage(pathText, roots()));

    const auto &blocked = blockedComponents();
    bool credential = isInside(candidate, dataFolder);
    for (const auto &part : components(candidate))
        credential = credential || blocked.contains(part);
    if (credential)
        throw EditorError("Ondrix doesn't read or write credential folders.");
    return candidate;
}

} // namespace ondrix
