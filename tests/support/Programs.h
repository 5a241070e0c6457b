#pragma once
// Test-only: runs a system program (found on PATH) to its end, the way a test makes its inputs
// (speech files with a synthesizer) or reads the system's state (pactl). Blocks; any thread.

#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrix::test {

struct ProgramRun
{
    // The exit status; -1 when the program could not be started or did not exit normally.
    int status = -1;
    std::string output; // standard output
};

// Runs `arguments` (the program first) with `input` on its standard input; its standard error
// goes to the test's.
ProgramRun runProgram(const std::vector<std::string> &arguments, const std::string &input = {});

// A program started in the background, ended (SIGTERM) and waited for when the object goes.
class BackgroundProgram final
{
public:
    explicit BackgroundProgram(const std::vector<std::string> &arguments);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;

    bool started() const { return m_pid > 0; }
    // Waits for the program to end by itself; its exit status, -1 as with runProgram.
    int wait();

private:
    pid_t m_pid = -1;
};

} // namespace ondrix::test
