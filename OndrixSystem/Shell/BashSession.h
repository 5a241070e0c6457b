#pragma once
// One long-lived zsh for a conversation or a background task, so that the working directory,
// exported variables and shell functions survive from one agent command to the next.
//
// Thread-safe: every member may be called from any thread. Commands of one session run one
// after another in the order they arrived; a command waits for the one before it (bounded by
// that command's own time-out), never mixes its output with it. restart() and shutdown() act at
// once, also while a command runs (that command then ends with "[shell exited]").
// run(), restart(), shutdown() and interrupt() block; never call them from the GUI thread.

#include "OndrixCore/Foundation/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class BashSession final
{
public:
    // The answer of one command.
    struct Result
    {
        // Standard output and error together, possibly cut (see run()) or with a status line.
        std::string output;
        // The command's exit status; absent when it did not finish.
        std::optional<int> exitCode;
        // The deadline passed before the command finished; it is left running in the shell.
        bool timedOut = false;
        // The run's check refused the command: nothing was written to the shell.
        bool refused = false;

        friend bool operator==(const Result &, const Result &) = default;
    };

    static constexpr const char *kShellPath = "/bin/zsh";
    static constexpr const char *kPathTail =
        "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    static constexpr double kLoginProbeTimeout = 8.0;
    static constexpr double kRecheckInterval = 0.25;
    static constexpr size_t kOutputLimit = 30000;
    static constexpr size_t kOutputHead = 10000;
    static constexpr size_t kOutputTail = 20000;
    static constexpr const char *kInterruptProgram = "/usr/bin/pkill";
    // How long currentFolder() waits for a shell to be back at its input after a command.
    static constexpr std::chrono::milliseconds kSettleWait{200};

    // Stores both; starts nothing. `defaultTimeout` is used by commands without their own.
    BashSession(std::filesystem::path workingDirectory, double defaultTimeout);

    // Releases the handles. A shell that is still running is not signalled: it reads end of
    // input and exits once its current command is done, and is reaped in the background.
    // Owners end sessions with shutdown() first. No call may be in progress.
    ~BashSession();

    BashSession(const BashSession &) = delete;
    BashSession &operator=(const BashSession &) = delete;

    const std::filesystem::path &workingDirectory() const { return m_workingDirectory; }
    double defaultTimeout() const { return m_defaultTimeout; }

    // Creates the working directory and starts a new shell in it (with the login PATH, probed
    // once per session, at most 8 seconds). A shell started before is released as by the
    // destructor. Throws Error when the folder cannot be created or the shell cannot be
    // launched; the session then keeps its previous state.
    void start();

    // Kills the running shell's whole process group, then start(). Throws as start() does.
    void restart();

    // Whether a shell exists and has not exited.
    bool isRunning();

    // Runs one command (any text, may span lines) and waits for its end, at most `timeout`
    // seconds (defaultTimeout() when absent). Starts the shell first when none is running,
    // and throws only when that fails. The output is what the command printed, line breaks
    // trimmed from both ends, cut to its first 10000 and last 20000 characters when it has
    // more than 30000 (user-perceived characters). A command still running at the deadline
    // returns timedOut with its output so far. When `stop` is requested the command in
    // progress is interrupted (SIGINT) and the result ends with "\n[cancelled]"; when the
    // shell exits it ends with "\n[shell exited]" and the next run starts a new shell. A
    // command that cannot be written whole to a busy shell before its deadline or stop ends
    // the shell (and the command keeping it busy): the result ends with "\n[shell exited]"
    // (or "\n[cancelled]") and the next run starts a new shell.
    //
    // `check`, when given, is asked once the command has its turn, just before it is written:
    // with the folder the shell is in then (as currentFolder() tells it, for the shell this
    // command goes to; absent when not known). No other command is written to the shell until
    // this one is, so the command runs in that folder. When the check answers false nothing is
    // written and the result is `refused`, with no output.
    //
    // `keep`, when given, is held until the shell is known to be past the command (its marker or
    // a later command's has come, or the shell has ended): what the command reads as it runs,
    // which may be later than this call returns (after a time-out it waits in the shell).
    using Check = std::function<bool(const std::optional<std::filesystem::path> &folder)>;
    Result run(const std::string &command, std::optional<double> timeout = std::nullopt,
               std::stop_token stop = {}, const Check &check = {},
               std::shared_ptr<const void> keep = {});

    // The folder the next command starts in, when known: the working directory while no shell
    // runs (the next command starts one there); while a shell runs, its own folder as the
    // system records it (not $PWD, which a command may set), and only while the shell waits for
    // its next command after the last one ended at its marker. Unknown while a command runs or
    // waits its turn, after one that timed out or was cancelled (it may still change folders),
    // or where the system does not tell. Waits up to kSettleWait for a shell that is not yet
    // back at its input.
    std::optional<std::filesystem::path> currentFolder();

    // Sends SIGINT to the shell's direct children (the command in progress) through the
    // interrupt program and waits for it; the shell itself keeps running. Failures are ignored.
    void interrupt();

    // Interrupts the command in progress, asks the shell to terminate (SIGTERM) and forgets
    // it; a later run() starts a new shell.
    void shutdown();

private:
    struct Shell;
    class Turn;

    void startLocked(std::stop_token stop) ONDRIX_REQUIRES(m_lifecycle);
    void ensureRunning(std::stop_token stop);
    std::shared_ptr<Shell> forgetShell() ONDRIX_REQUIRES(m_mutex);
    // Kills the shell's group, then forgets it.
    std::shared_ptr<Shell> killShell() ONDRIX_REQUIRES(m_mutex);
    void discardShell(uint64_t generation); // kills that shell unless it was replaced already
    bool isRunningLocked() const ONDRIX_REQUIRES(m_mutex);
    std::optional<int> runningPid();
    // currentFolder() for a caller without the turn (`turn` absent), or for the command holding
    // it, which is about to be written to the shell of that generation.
    std::optional<std::filesystem::path> settledFolder(std::optional<uint64_t> turn);
    void append(uint64_t generation, std::string_view chunk);
    void outputEnded(uint64_t generation);
    std::vector<std::string> environment(const std::optional<std::string> &loginPath) const;
    static std::optional<std::string> resolveLoginPath(std::stop_token stop);
    static std::string truncate(std::string_view text);

    const std::filesystem::path m_workingDirectory;
    const double m_defaultTimeout;

    // Serializes start, restart and shutdown. Held across the login probe (at most 8 seconds),
    // the launch and the interrupt program, never while waiting for a command's output.
    // Taken before m_mutex, never after it.
    Mutex m_lifecycle;

    mutable Mutex m_mutex;
    std::condition_variable_any m_changed;
    std::shared_ptr<Shell> m_shell ONDRIX_GUARDED_BY(m_mutex);
    // Counts launched shells.
    uint64_t m_generation ONDRIX_GUARDED_BY(m_mutex) = 0;
    // Output since the command was sent.
    std::string m_buffer ONDRIX_GUARDED_BY(m_mutex);
    // The shell's pipe is at its end.
    bool m_outputEnded ONDRIX_GUARDED_BY(m_mutex) = false;
    // Kept once known.
    std::optional<std::string> m_loginPath ONDRIX_GUARDED_BY(m_mutex);
    // The last command of the running shell ended at its marker (or none has run yet).
    bool m_settled ONDRIX_GUARDED_BY(m_mutex) = false;
    // A command holds its turn.
    bool m_busy ONDRIX_GUARDED_BY(m_mutex) = false;
    // Tickets waiting for a turn.
    std::deque<uint64_t> m_waiting ONDRIX_GUARDED_BY(m_mutex);
    uint64_t m_nextTicket ONDRIX_GUARDED_BY(m_mutex) = 0;
};

} // namespace ondrix
