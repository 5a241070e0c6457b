/*
 * Starts programs through posix_spawnp, either piping input and output until the program ends or
 * leaving it in the background under an owning object. Both ways share one helper for the argument
 * array and one for reaping, so death by a signal reads as -1 in either.
 */
#include "tests/support/Programs.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ondrix::test {
namespace {

// The pointers borrow the strings' own storage, so `arguments` must outlive the result and stay
// unchanged.
std::vector<char *> argv(const std::vector<std::string> &arguments)
{
    std::vector<char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(const_cast<char *>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProgramRun runProgram(const std::vector<std::string> &arguments, const std::string &input)
{
    ProgramRun run;
    int in[2];
    int out[2];
    if (arguments.empty() || ::pipe2(in, O_CLOEXEC) != 0)
        return run;
    // Close-on-exec keeps the child from inheriting the pipe's other ends; holding in[1] itself,
    // it would never see its input end. The dup2 copies on 0 and 1 lack the flag and survive.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    std::vector<char *> args = argv(arguments);
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return run;
    }
    // A test's inputs are small: the program takes them whole before it writes much.
    std::signal(SIGPIPE, SIG_IGN);
    // A write may take only part of the input. A program that exits without reading it ends the
    // loop with EPIPE.
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    ::close(in[1]);
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        run.output.append(chunk, std::size_t(n));
    }
    ::close(out[0]);
    // Reaped only after the output is drained, since a child blocked on a full pipe would never
    // exit.
    run.status = exitStatus(pid);
    return run;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return;
    std::vector<char *> args = argv(arguments);
    if (::posix_spawnp(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        m_pid = -1;
}

BackgroundProgram::~BackgroundProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        exitStatus(m_pid);
    }
}

int BackgroundProgram::wait()
{
    if (m_pid <= 0)
        return -1;
    const int status = exitStatus(m_pid);
    // The reaped id may be reused, so forgetting it keeps the destructor from signalling another
    // process.
    m_pid = -1;
    return status;
}

} // namespace ondrix::test
