#include "OndrixCore/Storage/AtomicFile.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/UUID.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace ondrix {

namespace {

std::string reason(int error)
{
    return std::system_category().message(error);
}

[[noreturn]] void fail(const char *verb, const std::filesystem::path &path, int error)
{
    throw Error(std::string("Could not ") + verb + " '" + path.string() + "': " + reason(error));
}

// Creates the missing folders of `folder` with mode 0700. Returns 0 or the errno of the first
// failure.
int makeFolders(const std::filesystem::path &folder)
{
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current = folder;
    if (!current.empty() && !current.has_filename())
        current = current.parent_path(); // "a/b/" names the folder "a/b"
    while (!current.empty()) {
        struct stat info;
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
            break;
        }
        if (errno != ENOENT)
            return errno;
        missing.push_back(current);
        std::filesystem::path parent = current.parent_path();
        if (parent == current)
            break;
        current = std::move(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) == 0) {
            // The process umask may have taken bits away; the mode is ours to decide.
            ::chmod(it->c_str(), 0700);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// A temporary file is named "." + the target's name + kTemporaryMarker + a random suffix of
// kSuffixLength upper-case hexadecimal digits; removeLeftoverTemporaries() knows it by that form.
constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr size_t kSuffixLength = 20;

std::string randomSuffix()
{
    std::string text = UUID::random().string();
    return text.substr(0, 8) + text.substr(24); // 8 + 12 digits, no hyphens
}

bool isTemporaryName(std::string_view name)
{
    // ".", at least one character of the target's name, the marker, the suffix.
    if (name.size() < 2 + kTemporaryMarker.size() + kSuffixLength || name.front() != '.')
        return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    for (const char c : suffix) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return name.substr(name.size() - kSuffixLength - kTemporaryMarker.size(),
                       kTemporaryMarker.size()) == kTemporaryMarker;
}

} // namespace

void createPrivateFolders(const std::filesystem::path &folder)
{
    if (const int error = makeFolders(folder))
        fail("create the folder", folder, error);
}

namespace {

mode_t currentUmask()
{
    // The kernel shows it without changing it; umask() itself can only be read by setting it,
    // which for a moment would give files that other threads make the wrong mode.
    std::optional<std::string> status;
    try {
        status = readFileIfExists("/proc/self/status");
    } catch (const Error &) {
    }
    const size_t at = status ? status->find("\nUmask:") : std::string::npos;
    if (at != std::string::npos) {
        const char *start = status->c_str() + at + 7;
        char *end = nullptr;
        const unsigned long mask = std::strtoul(start, &end, 8);
        if (end != start)
            return mode_t(mask) & 0777;
    }
    // Only the bits that make a file more private can pass meanwhile.
    const mode_t mask = ::umask(0077);
    ::umask(mask);
    return mask;
}

} // namespace

void writeFileAtomically(const std::filesystem::path &path, std::string_view bytes,
                         NewFileAccess access)
{
    // Looked at without following a link: a link is replaced like a missing file, and what it
    // points to says nothing about who may read this file.
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        writeFileAtomically(path, bytes, existing.st_mode & 0777);
        return;
    }
    const mode_t wanted = access == NewFileAccess::ownerOnly ? 0600 : 0666;
    writeFileAtomically(path, bytes, wanted & ~currentUmask());
}

bool writeFileIntoExistingFolder(const std::filesystem::path &path, std::string_view bytes,
                                 NewFileAccess access)
{
    const std::filesystem::path folder = path.parent_path();
    std::error_code failed;
    if (path.filename().empty() ||
        !std::filesystem::is_directory(folder.empty() ? "." : folder, failed))
        return false;
    try {
        writeFileAtomically(path, bytes, access);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void writeFileAtomically(const std::filesystem::path &path, std::string_view bytes, mode_t mode)
{
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        if (const int error = makeFolders(folder))
            fail("write", path, error);
    }

    // O_EXCL with a random name: never reuse or follow anything already there.
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path;
        std::string name = path.filename().string();
        name.insert(name.begin(), '.');
        name.append(kTemporaryMarker).append(randomSuffix());
        temporary.replace_filename(name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail("write", path, errno);

    const auto abandon = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        fail("write", path, error);
    };

    // open() applied the umask; set the exact mode before the first byte goes in.
    if (::fchmod(fd, mode) != 0)
        abandon(errno);
    if (const int error = writeAll(fd, bytes))
        abandon(error);
    if (::fsync(fd) != 0)
        abandon(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        abandon(errno);

    // Make the rename itself durable. The new content is already in place, so a folder that
    // cannot be synced (some file systems refuse) is not reported as a failed write.
    const std::filesystem::path syncFolder = folder.empty() ? "." : folder;
    const int folderFd = ::open(syncFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void removeLeftoverTemporaries(const std::filesystem::path &folder)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR *entries = ::fdopendir(folderFd); // owns folderFd from here on
    if (!entries) {
        ::close(folderFd);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        // Looked at without following a link: a link is never one of ours, and unlinkat()
        // below would only ever remove the link itself, never what it points to.
        struct stat info;
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

void makeOwnFolderPrivate(const std::filesystem::path &folder)
{
    // Checked and changed through one descriptor, so the folder looked at is the one changed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0777) != 0700)
        ::fchmod(fd, 0700);
    ::close(fd);
}

namespace {

// The first of "<path>.unreadable-<now>", then "-1", "-2", ... that names nothing yet; nullopt
// when a hundred are taken.
std::optional<std::filesystem::path> freeUnreadableName(const std::filesystem::path &path, Date now)
{
    const std::string base = path.string() + ".unreadable-" + now.iso8601();
    std::filesystem::path target = base;
    std::error_code error;
    // A second broken file within the same second must not replace the first one kept.
    for (int attempt = 1; std::filesystem::exists(target, error) && attempt < 100; ++attempt)
        target = base + "-" + std::to_string(attempt);
    if (std::filesystem::exists(target, error))
        return std::nullopt;
    return target;
}

} // namespace

std::optional<std::filesystem::path> keepUnreadableFileAside(const std::filesystem::path &path,
                                                             Date now)
{
    const std::optional<std::filesystem::path> target = freeUnreadableName(path, now);
    if (!target)
        return std::nullopt;
    std::error_code error;
    std::filesystem::rename(path, *target, error);
    if (error)
        return std::nullopt;
    return target;
}

std::filesystem::path keepUnreadableFileBeside(const std::filesystem::path &path, Date now)
{
    const std::optional<std::filesystem::path> target = freeUnreadableName(path, now);
    if (!target)
        throw Error("Could not keep a copy of '" + path.string() +
                    "': too many copies are kept beside it already");
    if (::link(path.c_str(), target->c_str()) == 0)
        return *target;
    const int linkError = errno;
    // Only a file system without second names (or a folder that refuses them) is worth a copy;
    // a missing file or a full folder would fail the copy alike.
    if (linkError != EPERM && linkError != EXDEV && linkError != EOPNOTSUPP && linkError != EMLINK)
        fail("keep a copy of", path, linkError);
    const std::optional<std::string> bytes = readFileIfExists(path);
    if (!bytes)
        fail("keep a copy of", path, ENOENT);
    struct stat info;
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0600;
    writeFileAtomically(*target, *bytes, mode);
    return *target;
}

std::optional<std::string> readFileIfExists(const std::filesystem::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing at the path (or a file where a folder of the path should be): nothing stored.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        fail("read", path, errno);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail("read", path, error);
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

bool itemExists(const std::filesystem::path &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void removeItemIfExists(const std::filesystem::path &path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        fail("remove", path, errno);
    }
    const int result = S_ISDIR(info.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    if (result != 0 && errno != ENOENT)
        fail("remove", path, errno);
}

} // namespace ondrix
