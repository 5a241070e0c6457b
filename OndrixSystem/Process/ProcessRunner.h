#pragma once
// The process runner shared by the script, app-opening and Shortcuts tools: starts a program
// with arguments (no shell), optionally feeds it a text on standard input, waits for it with a
// time-out and returns its status with everything it wrote to standard output and standard
// error, interleaved as the bytes reached the one shared pipe.
//
// Thread-safe: calls are independent and may run in parallel. Every call blocks its thread for
// the life of the program; never call it from the GUI thread.

#include "OndrixSystem/Process/ChildProcess.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

struct ProcessResult
{
    // The exit code, or the number of the signal that ended the program; absent when the
    // program could not be started or was stopped at its time-out.
    std::optional<int32_t> status;
    // Standard output and error as text (ill-formed UTF-8 replaced by U+FFFD); neither trimmed
    // nor shortened. On a time-out it ends with "\n[timed out after Ns]"; on a launch failure
    // it is "Couldn't run <path>: <reason>".
    std::string output;

    friend bool operator==(const ProcessResult &, const ProcessResult &) = default;
};

// Runs `path` with `arguments` and waits at most `timeout` seconds. Standard input is `input`
// followed by end of input, or the null device when `input` is absent. A program still running
// at the deadline is asked to terminate (SIGTERM); if it is still there after a short grace
// period its whole process group is killed. Once the program has exited, what is left in the
// pipe is read for a short bounded time only, so a background grandchild that inherited the
// pipe cannot keep the caller waiting.
// Never throws for a failure of the program: it comes back as text. Throws Cancelled when
// `stop` is requested before the program has exited (the program is then ended as at a
// time-out first).
ProcessResult runProcess(const std::string &path, const std::vector<std::string> &arguments,
                         double timeout, const std::optional<std::string> &input,
                         std::stop_token stop = {});

// What runChild() saw of one program.
struct ChildRun
{
    std::optional<int> status; // termination status; absent when timed out
    std::string bytes;         // the raw output
    bool timedOut = false;
};

// The engine under runProcess() for callers that need to shape the child (environment,
// working directory, standard error discarded). Throws LaunchError when the program cannot be
// started and Cancelled as runProcess() does.
ChildRun runChild(const SpawnRequest &request, double timeout,
                  const std::optional<std::string> &input, std::stop_token stop = {});

} // namespace ondrix
