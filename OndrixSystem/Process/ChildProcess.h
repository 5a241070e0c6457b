#pragma once
// Child processes started with posix_spawn, the one way this library starts programs.
//
// A child starts in a session of its own, so it leads its own process group (whose id is its
// process id) and has no controlling terminal: a program that asks for a password on the
// terminal fails at once instead of being stopped in the background. Every pipe is created
// close-on-exec, so no child inherits another child's pipe ends. Signals that the caller may
// have ignored or blocked are reset to their defaults in the child.
//
// Writing into a child's input after it has gone raises SIGPIPE. A library leaves the signal
// dispositions to the program: its main (and every test main) ignores SIGPIPE, so such a write
// fails with EPIPE instead of ending the program.
//
// A ChildProcess object is confined to one thread at a time; callers that share one between
// threads guard it with their own lock. It never blocks unless a member says so.

#include "OndrixCore/Foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ondrix {

// The platform's reason why a program could not be started, as its error text
// (for example "No such file or directory").
class LaunchError final : public Error
{
public:
    explicit LaunchError(int errorNumber);
    int errorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber;
};

struct SpawnRequest
{
    std::string path;                   // absolute path of the executable; also argv[0]
    std::vector<std::string> arguments; // argv[1...], passed without any shell
    // "NAME=value" entries; nullopt passes this process's environment unchanged.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    bool pipeInput = false;     // standard input: a pipe (inputFd()) or else the null device
    bool discardErrors = false; // standard error: the null device or else the output pipe
    bool discardOutput = false; // standard output: the null device or else the output pipe
};

class ChildProcess final
{
public:
    // Starts the program. Throws LaunchError when it cannot be started (missing file, not
    // executable, missing working directory, no more processes).
    static ChildProcess spawn(const SpawnRequest &request);

    ChildProcess() = default;
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Closes the pipes. A child that has not been reaped is left running and handed to the
    // process's ChildReaper, which reaps it when it exits, so it never lingers as a zombie.
    // Never signals the child.
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool isValid() const { return m_pid > 0; }

    // The writing end of the child's standard input (non-blocking), or -1.
    int inputFd() const { return m_input; }
    // The reading end of the child's standard output and error (non-blocking), or -1.
    int outputFd() const { return m_output; }
    // A descriptor that polls readable once the child has exited, or -1 when the kernel has
    // none; callers then fall back to tryReap() on a short tick.
    int exitFd() const { return m_exitFd; }

    void closeInput();
    void closeOutput();

    // Reaps the child when it has exited; never blocks. True once the child is reaped.
    bool tryReap();

    // The exit code of a child that exited, or the signal number of one that a signal ended
    // (the platform's termination status); nullopt until reaped.
    std::optional<int> terminationStatus() const;

    // Sends a signal to the child itself, or to its whole process group. Nothing once reaped.
    void signal(int signalNumber) const;
    void signalGroup(int signalNumber) const;

private:
    void release();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_exitFd = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// The seconds of a time-out as a whole number, fraction dropped ("90" for 90.7). Values that
// are not finite or are negative read "0".
std::string wholeSeconds(double seconds);

// This process's environment ("NAME=value" each) with `overrides` in place of the variables they
// name, for SpawnRequest::environment.
std::vector<std::string> environmentWith(const std::vector<std::string> &overrides);

} // namespace ondrix
