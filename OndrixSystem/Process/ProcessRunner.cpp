#include "OndrixSystem/Process/ProcessRunner.h"

#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/StopWake.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace ondrix {

namespace {

using Clock = std::chrono::steady_clock;

// How long a program asked to terminate may take before its process group is killed.
constexpr double kTerminationGrace = 1.0;
// How long to wait for a killed program to be gone before leaving it to the ChildReaper
// (a process stuck in the kernel cannot even be killed).
constexpr double kKillWait = 5.0;
// How long to keep reading after the program has exited: what it wrote itself is already in
// the pipe; only a grandchild that inherited the pipe could still add to it.
constexpr double kDrainAfterExit = 0.2;

constexpr size_t kChunk = 64 * 1024;

// The phases of one run; each has its own deadline.
enum class Phase { running, terminating, killing, draining };

// `waking`: every event that ends a wait has a descriptor; otherwise (no pidfd, no stop
// descriptor) the loop looks again on a short tick.
int pollTimeout(Clock::time_point deadline, bool waking)
{
    const auto now = Clock::now();
    long long ms =
        deadline <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (!waking)
        ms = std::min<long long>(ms, 20);
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// Reads whatever is available now; false at end of file or on an error.
bool readAvailable(int fd, std::string &into)
{
    char buffer[kChunk];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            into.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
}

} // namespace

ChildRun runChild(const SpawnRequest &request, double timeout,
                  const std::optional<std::string> &input, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();

    SpawnRequest shaped = request;
    shaped.pipeInput = input.has_value();
    ChildProcess child = ChildProcess::spawn(shaped);

    const StopWake stopWake(stop);
    const std::string_view pending = input ? std::string_view(*input) : std::string_view();
    size_t written = 0;
    if (child.inputFd() >= 0 && pending.empty())
        child.closeInput();

    ChildRun run;
    bool cancelled = false;
    Phase phase = Phase::running;
    Clock::time_point phaseDeadline = deadlineAfter(timeout);

    // Asked of the whole group: helpers the program started stop with it.
    auto beginTermination = [&] {
        child.signalGroup(SIGTERM);
        phase = Phase::terminating;
        phaseDeadline = deadlineAfter(kTerminationGrace);
    };

    for (;;) {
        if (child.tryReap() && phase != Phase::draining) {
            // The program is gone: it can read no more input, and what it wrote is in the pipe.
            child.closeInput();
            phase = Phase::draining;
            phaseDeadline = deadlineAfter(kDrainAfterExit);
        }
        if (phase == Phase::draining && child.outputFd() < 0)
            break;

        if (Clock::now() >= phaseDeadline) {
            if (phase == Phase::running) {
                run.timedOut = true;
                beginTermination();
            } else if (phase == Phase::terminating) {
                child.signalGroup(SIGKILL);
                phase = Phase::killing;
                phaseDeadline = deadlineAfter(kKillWait);
            } else {
                break; // killing: left to the ChildReaper; draining: enough
            }
            continue;
        }

        pollfd polled[4] = {
            {child.outputFd(), POLLIN, 0},
            {child.inputFd(), POLLOUT, 0},
            {phase == Phase::draining ? -1 : child.exitFd(), POLLIN, 0},
            {phase == Phase::running ? stopWake.fd() : -1, POLLIN, 0},
        };
        const int ready = ::poll(
            polled, 4, pollTimeout(phaseDeadline, child.exitFd() >= 0 && stopWake.isValid()));
        if (ready < 0 && errno != EINTR)
            break;

        if (polled[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!readAvailable(child.outputFd(), run.bytes))
                child.closeOutput();
        }
        if (polled[1].revents & (POLLOUT | POLLERR | POLLHUP)) {
            // Fed while the program runs, so an input larger than the pipe cannot stall it.
            const ssize_t count = ::write(child.inputFd(), pending.data() + written,
                                          std::min(pending.size() - written, kChunk));
            if (count > 0)
                written += static_cast<size_t>(count);
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == pending.size())
                child.closeInput(); // done, or the program closed its input: ignored
        }
        if (phase == Phase::running && stop.stop_requested()) {
            cancelled = true;
            beginTermination();
        }
    }

    if (cancelled)
        throw Cancelled(); // `child` reaps the program or hands it to the ChildReaper
    if (!run.timedOut)
        run.status = child.terminationStatus();
    return run;
}

ProcessResult runProcess(const std::string &path, const std::vector<std::string> &arguments,
                         double timeout, const std::optional<std::string> &input,
                         std::stop_token stop)
{
    SpawnRequest request;
    request.path = path;
    request.arguments = arguments;
    ChildRun run;
    try {
        run = runChild(request, timeout, input, stop);
    } catch (const LaunchError &error) {
        return {std::nullopt, "Couldn't run " + path + ": " + error.description()};
    }
    ProcessResult result;
    result.output = decodeUTF8Lossy(run.bytes);
    if (run.timedOut) {
        result.output += "\n[timed out after " + wholeSeconds(timeout) + "s]";
        return result;
    }
    if (run.status)
        result.status = static_cast<int32_t>(*run.status);
    return result;
}

} // namespace ondrix
