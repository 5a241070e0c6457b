// The microphone check against private PulseAudio servers started by the test: one whose null
// sink's monitor is the default source, one with no source at all, and none at all.

#include "Platform/PulseAudioSource.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ondrix {
namespace {

// A PulseAudio server of the test's own, in its own folder, reached through PULSE_SERVER while
// the object lives. The server detaches once it is ready; it is ended by its process id.
class PrivateSoundServer final
{
public:
    explicit PrivateSoundServer(bool withNullSink)
    {
        const std::string folder = m_folder.path().string();
        std::vector<std::string> arguments = {
            "pulseaudio",
            "-n",
            "--daemonize=yes",
            "--use-pid-file=yes",
            "--exit-idle-time=-1",
            "--disable-shm=yes",
            "--log-target=file:" + folder + "/log",
            "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native"};
        if (withNullSink)
            arguments.insert(arguments.end(), {"-L", "module-null-sink sink_name=ondrix_test"});
        std::vector<std::string> environment = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                                                "XDG_CONFIG_HOME=" + folder + "/config",
                                                "PATH=/usr/bin:/bin"};
        std::vector<char *> argv, envp;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        // The started process returns once the detached server accepts connections.
        pid_t starter = -1;
        if (posix_spawnp(&starter, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "pulseaudio could not be started";
            return;
        }
        int status = 0;
        waitpid(starter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << test::readFile(m_folder.path() / "log");
        const std::string pid = test::readFile(m_folder.path() / "pulse" / "pid");
        if (!pid.empty())
            m_pid = static_cast<pid_t>(std::stol(pid));
        EXPECT_GT(m_pid, 0);
        m_address = "unix:" + folder + "/native";
    }

    ~PrivateSoundServer()
    {
        if (m_pid <= 0)
            return;
        // Not our child once detached: its end is watched through a process descriptor.
        const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        ::kill(m_pid, SIGTERM);
        if (descriptor >= 0) {
            pollfd ended{descriptor, POLLIN, 0};
            ::poll(&ended, 1, 20000);
            ::close(descriptor);
        }
    }

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    const std::string &address() const { return m_address; }

private:
    test::TempDir m_folder;
    pid_t m_pid = -1;
    std::string m_address;
};

// Sets PULSE_SERVER for as long as it lives, and puts back what was there.
class PulseServerVariable final
{
public:
    explicit PulseServerVariable(const std::string &address)
    {
        if (const char *previous = ::getenv("PULSE_SERVER"))
            m_previous = previous;
        ::setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~PulseServerVariable()
    {
        if (m_previous)
            ::setenv("PULSE_SERVER", m_previous->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
    }

private:
    std::optional<std::string> m_previous;
};

TEST(PulseAudioSource, TheDefaultSourceOfTheServerCounts)
{
    struct Case
    {
        const char *name;
        std::optional<bool> nullSink; // none: no server
        bool exists;
    };
    const Case cases[] = {
        {"a null sink, whose monitor is the default source", true, true},
        {"a server without any source", false, false},
        {"PULSE_SERVER pointing nowhere", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrivateSoundServer> server;
        test::TempDir nowhere;
        std::string address = "unix:" + (nowhere.path() / "no-server").string();
        if (c.nullSink) {
            server.emplace(*c.nullSink);
            address = server->address();
        }
        PulseServerVariable variable(address);
        EXPECT_EQ(defaultPulseAudioSourceExists(), c.exists);
    }
}

} // namespace
} // namespace ondrix
