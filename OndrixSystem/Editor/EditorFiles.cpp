#include "OndrixSystem/Editor/EditorFiles.h"

#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixSystem/Editor/EditorError.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace ondrix {

std::optional<std::string> readRegularFile(const std::filesystem::path &path)
{
    // Non-blocking open so that a named pipe cannot hang the call before it is recognised.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string bytes;
    if (info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

void replaceFileAtomically(const std::filesystem::path &path, std::string_view bytes)
{
    struct stat original;
    const bool replacing = ::stat(path.c_str(), &original) == 0;
    if (replacing && S_ISDIR(original.st_mode))
        throw FileSystemError("write", path, EISDIR);
    if (replacing)
        writeFileAtomically(path, bytes, original.st_mode & 07777);
    else // the person's own file, as open as any other program of theirs would make it
        writeFileAtomically(path, bytes, NewFileAccess::umask);
}

namespace {

Mutex g_registryMutex;

} // namespace

struct PathLock::Entry
{
    // Guards the file, not members, so a plain mutex: held by the PathLock of the file, from
    // its construction to its destruction.
    std::mutex mutex;
    int users ONDRIX_GUARDED_BY(g_registryMutex) = 0;
};

namespace {

// Entries live while some PathLock uses them.
std::unordered_map<std::string, std::shared_ptr<PathLock::Entry>> &registry()
    ONDRIX_REQUIRES(g_registryMutex)
{
    static std::unordered_map<std::string, std::shared_ptr<PathLock::Entry>> entries;
    return entries;
}

} // namespace

PathLock::PathLock(const std::filesystem::path &path) : m_path(path.string())
{
    {
        MutexLock lock(g_registryMutex);
        auto &entry = registry()[m_path];
        if (!entry)
            entry = std::make_shared<Entry>();
        ++entry->users;
        m_entry = entry;
    }
    // Waited on outside the registry's lock, so edits of other files go on meanwhile.
    m_entry->mutex.lock();
}

PathLock::~PathLock()
{
    m_entry->mutex.unlock();
    MutexLock lock(g_registryMutex);
    if (--m_entry->users == 0)
        registry().erase(m_path);
}

} // namespace ondrix
