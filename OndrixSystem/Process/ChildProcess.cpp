/*
 * Starts a program with posix_spawn and keeps hold of it through its pid, the parent's ends of its
 * pipes and, where the kernel gives one, a pidfd. spawn() gathers these in local owners that clean
 * up on failure, then hands them to a ChildProcess. tryReap() collects the exit; after that the
 * pid may belong to another process and is no longer signalled. Dropping a ChildProcess early does
 * not kill the program: release() passes an unfinished child to the shared ChildReaper.
 */
#include "OndrixSystem/Process/ChildProcess.h"

#include "OndrixSystem/Process/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace ondrix {

namespace {

// Storing -1 makes a second close do nothing; otherwise it could hit a number since given to
// another file.
void closeQuietly(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Owns the parent's copies of the descriptors made for one spawn until they are handed over.
struct Descriptors
{
    int inputRead = -1, inputWrite = -1, outputRead = -1, outputWrite = -1;
    ~Descriptors()
    {
        closeQuietly(inputRead);
        closeQuietly(inputWrite);
        closeQuietly(outputRead);
        closeQuietly(outputWrite);
    }
};

// Frees posix_spawn's helper objects on every path out of spawn().
struct SpawnAttributes
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnAttributes()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnAttributes()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

LaunchError::LaunchError(int errorNumber)
    : Error(std::strerror(errorNumber)), m_errorNumber(errorNumber)
{}

ChildProcess ChildProcess::spawn(const SpawnRequest &request)
{
    Descriptors fds;
    int pipeFds[2];
    // Close-on-exec from the start keeps these ends out of programs that other threads start
    // meanwhile; a stray copy of the write end would hold back end of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw LaunchError(errno);
    fds.outputRead = pipeFds[0];
    fds.outputWrite = pipeFds[1];
    if (request.pipeInput) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            throw LaunchError(errno);
        fds.inputRead = pipeFds[0];
        fds.inputWrite = pipeFds[1];
    }

    SpawnAttributes spawn;
    // The actions run in the child in the order added, before exec, so a relative `path` is looked
    // up from workingDirectory.
    auto *actions = &spawn.actions;
    if (request.workingDirectory)
        posix_spawn_file_actions_addchdir_np(actions, request.workingDirectory->c_str());
    // dup2 clears close-on-exec on the copy, so only these three reach the program.
    if (request.pipeInput)
        posix_spawn_file_actions_adddup2(actions, fds.inputRead, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.discardOutput)
        posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(actions, fds.outputWrite, STDOUT_FILENO);
    if (request.discardErrors)
        posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(actions, fds.outputWrite, STDERR_FILENO);

    // The program that starts children ignores SIGPIPE (its main does), and threads here may
    // block signals: a child must start with the ordinary dispositions, or `yes | head` would
    // never end and Ctrl-C would not work.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signalNumber : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN,
                             SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, signalNumber);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setsigmask(&spawn.attributes, &emptyMask);
    // The new session makes the child leader of a group numbered like its pid, which signalGroup()
    // depends on.
    posix_spawnattr_setflags(&spawn.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(request.path.c_str()));
    for (const auto &argument : request.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<char *> envp;
    char **environment = environ;
    if (request.environment) {
        for (const auto &entry : *request.environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
        // Taken after the last push_back, since growth moves the array. An empty list, unlike an
        // absent one, starts the program with no variables.
        environment = envp.data();
    }

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, request.path.c_str(), actions, &spawn.attributes,
                                     argv.data(), environment);
    // posix_spawn returns the error number instead of setting errno.
    if (result != 0)
        throw LaunchError(result);

    ChildProcess child;
    child.m_pid = pid;
    // A pidfd lets waits sleep until the exit itself instead of polling for it.
    child.m_exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (child.m_exitFd >= 0)
        ::fcntl(child.m_exitFd, F_SETFD, FD_CLOEXEC);
    // While the parent holds a write end open, reading the output cannot reach end of file.
    closeQuietly(fds.outputWrite);
    closeQuietly(fds.inputRead);
    child.m_output = std::exchange(fds.outputRead, -1);
    // The two ends of a pipe have separate status flags, so the child's end stays blocking.
    setNonBlocking(child.m_output);
    if (request.pipeInput) {
        child.m_input = std::exchange(fds.inputWrite, -1);
        setNonBlocking(child.m_input);
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
{
    *this = std::move(other);
}

// Lets go of the current child first, then empties `other`, so just one object closes the
// descriptors and reaps.
ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_input = std::exchange(other.m_input, -1);
        m_output = std::exchange(other.m_output, -1);
        m_exitFd = std::exchange(other.m_exitFd, -1);
        m_reaped = std::exchange(other.m_reaped, false);
        m_status = std::exchange(other.m_status, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

void ChildProcess::release()
{
    closeQuietly(m_input);
    closeQuietly(m_output);
    // The pidfd goes along with the pid, and the -1 left behind keeps the next line from closing
    // it.
    if (m_pid > 0 && !m_reaped && !tryReap())
        ChildReaper::shared().adopt(m_pid, std::exchange(m_exitFd, -1));
    closeQuietly(m_exitFd);
    m_pid = -1;
    m_reaped = false;
}

void ChildProcess::closeInput()
{
    closeQuietly(m_input);
}

void ChildProcess::closeOutput()
{
    closeQuietly(m_output);
}

// Does not wait: a child still running gives false. Once reaped, waitpid is not called again, as
// the number may have passed to another process.
bool ChildProcess::tryReap()
{
    if (m_pid <= 0 || m_reaped)
        return m_reaped;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(m_pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == m_pid) {
        m_reaped = true;
        m_status = status;
    } else if (result < 0 && errno == ECHILD) {
        // Someone else reaped it; it is gone all the same.
        m_reaped = true;
        m_status = 0;
    }
    return m_reaped;
}

// Empty until tryReap() has succeeded. Exit codes and signal numbers overlap: exit(9) and a death
// by SIGKILL both give 9.
std::optional<int> ChildProcess::terminationStatus() const
{
    if (!m_reaped)
        return std::nullopt;
    if (WIFEXITED(m_status))
        return WEXITSTATUS(m_status);
    if (WIFSIGNALED(m_status))
        return WTERMSIG(m_status);
    return std::nullopt;
}

// Without the check on m_pid, kill with -1 would reach every process the caller may signal.
void ChildProcess::signal(int signalNumber) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signalNumber);
}

// A negative number addresses the whole group, so processes the program started are reached too if
// they stayed in it. Nothing is sent once the leader is reaped, even if others still run.
void ChildProcess::signalGroup(int signalNumber) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(-m_pid, signalNumber);
}

// Truncates before printing because %.0f alone would round: 2.9 gives "2", not "3". The largest
// double has 309 digits, which the buffer holds.
std::string wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return "0";
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(seconds));
    return text;
}

// With HOME=/a and PATH=/bin inherited, the override PATH=/x gives HOME=/a, PATH=/x. An entry
// without "=" counts as a name in full.
std::vector<std::string> environmentWith(const std::vector<std::string> &overrides)
{
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        // A program reads the first entry of a name: the overridden one must not be there.
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const std::string &override) { return nameOf(override) == name; }))
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

} // namespace ondrix
