#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Process/ChildReaper.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ondrix {
namespace {

// The number of threads of this process, as the kernel counts them.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

TEST(ChildReaper, ChildrenLeftRunningAreReapedByOneThreadOnceTheyExit)
{
    ChildReaper &reaper = ChildReaper::shared();
    const int threadsBefore = threadCount();

    constexpr int kChildren = 16;
    std::vector<pid_t> pids;
    for (int i = 0; i < kChildren; ++i) {
        SpawnRequest request;
        request.path = "/bin/sleep";
        request.arguments = {"600"};
        request.discardOutput = true;
        request.discardErrors = true;
        ChildProcess child = ChildProcess::spawn(request);
        pids.push_back(child.pid());
        // `child` goes out of scope still running: it is handed to the reaper.
    }
    // Not a thread per child waiting for it.
    EXPECT_LE(threadCount(), threadsBefore + 1);
    EXPECT_GE(reaper.pending(), size_t(kChildren));

    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(reaper.waitUntilNoneLeft({}));
    // Each one was reaped: none is left waiting as a zombie child of this process.
    for (pid_t pid : pids) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << pid;
        EXPECT_EQ(errno, ECHILD) << pid;
    }
}

TEST(ChildReaper, AChildThatHasExitedAlreadyIsReapedAtOnce)
{
    ChildReaper reaper;
    SpawnRequest request;
    request.path = "/bin/true";
    ChildProcess child = ChildProcess::spawn(request);
    const pid_t pid = child.pid();
    siginfo_t info{};
    // Waits for the exit without reaping it.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    reaper.adopt(pid, -1);
    EXPECT_EQ(reaper.pending(), 0u);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    // `child` itself finds it gone.
    EXPECT_TRUE(child.tryReap());
}

} // namespace
} // namespace ondrix
