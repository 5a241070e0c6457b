#pragma once
// Test-only: an X server of the test's own (Xvfb, 800x600x24, no TCP) started with extra
// arguments such as "-extension XTEST", ended by its process id when the object goes. name() is
// its display name (":N"), empty when it did not start. Confined to the test thread.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ondrix::test {

class PrivateXServer final
{
public:
    explicit PrivateXServer(std::vector<std::string> extra = {})
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                      "-nolisten", "tcp",        "-screen",
                                      "0",         "800x600x24"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number once it accepts connections.
        pollfd descriptor{fds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (m_pid > 0 && ::poll(&descriptor, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }

    ~PrivateXServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    const std::string &name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace ondrix::test
