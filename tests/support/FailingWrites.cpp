#include "tests/support/FailingWrites.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix::test {

namespace {

// Big enough for any store file of the tests, small enough to fill in a moment.
constexpr const char *kFileSystemOptions = "size=1m,mode=0700";

std::string reason(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Gives the calling thread a mount namespace of its own whose mounts do not reach the rest of
// the system, once; the reason when it cannot (no right to mount, as in most containers).
std::optional<std::string> ownMountNamespace()
{
    static thread_local std::optional<std::optional<std::string>> made;
    if (made)
        return *made;
    if (::unshare(CLONE_NEWNS) != 0)
        made = reason("cannot make a mount namespace of its own", errno);
    else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        made = reason("cannot make its mounts private", errno);
    else
        made = std::optional<std::string>();
    return *made;
}

// How SIGXFSZ and the file-size limit stood before arm(): the limit makes a write fail with
// EFBIG instead of ending the process only while the signal is ignored.
struct SavedLimit
{
    rlimit limit{};
    struct sigaction action
    {
    };
};
SavedLimit savedLimit;

} // namespace

const char *FailingWrites::name(Kind kind)
{
    switch (kind) {
    case Kind::readOnlyFolder:
        return "ReadOnlyFolder";
    case Kind::fileSizeLimit:
        return "DiskFullForThisProcess";
    case Kind::fullFileSystem:
        return "FullSmallFileSystem";
    }
    return "?";
}

FailingWrites::FailingWrites(Kind kind, std::filesystem::path folder)
    : m_kind(kind), m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    const bool root = ::geteuid() == 0;
    // Root passes every permission check: only a read-only mount keeps root from writing.
    const bool needsMount = kind == Kind::fullFileSystem || (kind == Kind::readOnlyFolder && root);
    if (!needsMount)
        return;
    if (const std::optional<std::string> why = ownMountNamespace()) {
        m_unavailable = *why;
        return;
    }
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, kFileSystemOptions) != 0) {
        m_unavailable = reason("cannot mount a small file system", errno);
        return;
    }
    m_mounted = true;
}

FailingWrites::~FailingWrites()
{
    if (m_armed)
        lift();
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

void FailingWrites::arm()
{
    if (m_unavailable || m_armed)
        return;
    m_armed = true;
    switch (m_kind) {
    case Kind::readOnlyFolder:
        if (m_mounted)
            ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, kFileSystemOptions);
        else
            ::chmod(m_folder.c_str(), 0500);
        break;
    case Kind::fileSizeLimit: {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedLimit.action);
        ::getrlimit(RLIMIT_FSIZE, &savedLimit.limit);
        rlimit tiny = savedLimit.limit;
        tiny.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        break;
    }
    case Kind::fullFileSystem: {
        // Every page taken: a bigger piece while it fits, then smaller ones down to a byte.
        const int fd = ::open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        static const char zeros[65536] = {};
        for (size_t piece = sizeof zeros; fd >= 0 && piece > 0; piece /= 2) {
            while (::write(fd, zeros, piece) == ssize_t(piece)) {
            }
        }
        if (fd >= 0)
            ::close(fd);
        break;
    }
    }
}

void FailingWrites::lift()
{
    if (!m_armed)
        return;
    m_armed = false;
    switch (m_kind) {
    case Kind::readOnlyFolder:
        if (m_mounted)
            ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT, kFileSystemOptions);
        else
            ::chmod(m_folder.c_str(), 0700);
        break;
    case Kind::fileSizeLimit:
        ::setrlimit(RLIMIT_FSIZE, &savedLimit.limit);
        ::sigaction(SIGXFSZ, &savedLimit.action, nullptr);
        break;
    case Kind::fullFileSystem:
        ::unlink((m_folder / "filler").c_str());
        break;
    }
}

} // namespace ondrix::test
