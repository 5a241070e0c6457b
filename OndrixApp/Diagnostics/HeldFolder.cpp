#include "OndrixApp/Diagnostics/HeldFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix {

namespace {

FileDescriptor openFolder(const std::filesystem::path &folder)
{
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether `fd` is still the item at `path`: a folder can be removed and its name taken again
// between looking it up and locking it.
bool stillNamedBy(int fd, const std::filesystem::path &path)
{
    struct stat held = {}, named = {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FileDescriptor holdFolder(const std::filesystem::path &folder)
{
    FileDescriptor lock = openFolder(folder);
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX) != 0 || !stillNamedBy(lock.get(), folder))
        return FileDescriptor();
    return lock;
}

FileDescriptor takeUnheldFolder(const std::filesystem::path &folder)
{
    FileDescriptor lock = openFolder(folder);
    struct stat info = {};
    if (!lock.isValid() || ::fstat(lock.get(), &info) != 0 || info.st_uid != ::getuid())
        return FileDescriptor();
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamedBy(lock.get(), folder))
        return FileDescriptor();
    return lock;
}

} // namespace ondrix
