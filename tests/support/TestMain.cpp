// The main of every test executable: GoogleTest's, but first the signal disposition that the
// program's own main sets. The libraries never change dispositions themselves.
//
// A test that crashes once in many runs (on a busy CI machine, say) leaves nothing to go on but
// its report, so a fault (not an abort, which death tests expect) prints the test that ran and
// every thread's stack (through gdb when it is installed, else the raw frames) before the process
// ends with the same signal. Sanitizer builds keep their own reports.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <gmock/gmock.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sanitizer builds print their own report of a fault, so the handler exists only without them.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void say(const char *text)
{
    const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
}

void reportCrash(int signal)
{
    say("\n*** crashed with signal ");
    say(strsignal(signal));
    if (const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        say(" in ");
        say(test->test_suite_name());
        say(".");
        say(test->name());
    }
    say("\n");

    char pid[16];
    std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    bool traced = false;
    if (access("/usr/bin/gdb", X_OK) == 0) {
        // The child may look at this process only once it is allowed to (Yama).
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            execl("/usr/bin/gdb", "gdb", "-batch", "-nx", "-ex", "set pagination off", "-ex",
                  "thread apply all bt 30", "-p", pid, static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        traced = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
    }
    if (!traced) {
        void *frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    }
}

void onCrash(int signal)
{
    static volatile std::sig_atomic_t reporting = 0;
    if (!reporting) {
        reporting = 1;
        reportCrash(signal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // Writing into the pipe of a child that has gone must fail with EPIPE, as it does in the
    // program, instead of ending the whole test executable.
    std::signal(SIGPIPE, SIG_IGN);
    // Each line of the report reaches the log as it is written, also when the process dies.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        std::signal(signal, onCrash);
#endif
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
