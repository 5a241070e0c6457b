#include "OndrixSystem/Shell/BashSession.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/StopWake.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/ThreadOwner.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ondrix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kMarkerPrefix = "__ONDRIX_DONE_";
constexpr const char *kProbeStart = "__PATH__";
constexpr const char *kProbeEnd = "__END__";

// Provider keys of the secret stores: the model must not be able to read them back.
constexpr const char *kRemovedVariables[] = {
    "ANTHROPIC_API_KEY", "OPENAI_API_KEY",        "GEMINI_API_KEY", "XAI_API_KEY",
    "DEEPSEEK_API_KEY",  "MISTRAL_API_KEY",       "GROQ_API_KEY",   "OPENROUTER_API_KEY",
    "COMPOSIO_API_KEY",  "ONDRIX_CUSTOM_API_KEY",
};

bool isRemovedVariable(std::string_view name)
{
    if (std::find(std::begin(kRemovedVariables), std::end(kRemovedVariables), name) !=
        std::end(kRemovedVariables))
        return true;
    // Every service base-URL override (ONDRIX_ANTHROPIC_BASE_URL, one per provider, ...).
    return name.starts_with("ONDRIX_") && name.ends_with("_BASE_URL");
}

std::string makeMarker()
{
    return kMarkerPrefix + UUID::random().string().substr(0, 8) + "__";
}

bool isLineBreakAt(std::string_view text, size_t index, size_t &length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(index) >= 0x0A && byte(index) <= 0x0D) {
        length = 1;
        return true;
    }
    if (byte(index) == 0xC2 && index + 1 < text.size() && byte(index + 1) == 0x85) {
        length = 2;
        return true;
    }
    if (byte(index) == 0xE2 && index + 2 < text.size() && byte(index + 1) == 0x80 &&
        (byte(index + 2) == 0xA8 || byte(index + 2) == 0xA9)) {
        length = 3;
        return true;
    }
    return false;
}

std::string trimmingLineBreaks(std::string_view text)
{
    size_t length = 0;
    while (!text.empty() && isLineBreakAt(text, 0, length))
        text.remove_prefix(length);
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (size_t size : {size_t(1), size_t(2), size_t(3)}) {
            if (text.size() >= size && isLineBreakAt(text, text.size() - size, length) &&
                length == size) {
                text.remove_suffix(size);
                trimmed = true;
                break;
            }
        }
    }
    return std::string(text);
}

Clock::time_point earlier(Clock::time_point a, Clock::time_point b)
{
    return a < b ? a : b;
}

// Whether the process is blocked reading its standard input, and that input is the pipe whose
// other end is `input`: a shell waiting for its next command.
bool waitsForInput(const std::string &process, int input)
{
    std::ifstream syscall(process + "/syscall");
    long number = -1;
    std::string fd;
    if (!(syscall >> number >> fd) || number != SYS_read || fd != "0x0")
        return false;
    struct stat pipe;
    if (::fstat(input, &pipe) != 0)
        return false;
    std::error_code error;
    const auto reads = std::filesystem::read_symlink(process + "/fd/0", error);
    return !error && reads.string() == "pipe:[" + std::to_string(pipe.st_ino) + "]";
}

// The folder of the shell `pid` while it waits for its next command on the pipe whose writing
// end is `input`. A shell doing anything else may still change folders: nothing is known then.
std::optional<std::filesystem::path> waitingShellFolder(pid_t pid, int input)
{
    const std::string process = "/proc/" + std::to_string(pid);
    if (!waitsForInput(process, input))
        return std::nullopt;
    std::error_code error;
    auto folder = std::filesystem::read_symlink(process + "/cwd", error);
    // A folder removed since the shell entered it is no place its relative paths can be shown
    // to lie in.
    if (error || !folder.is_absolute() || folder.string().ends_with(" (deleted)"))
        return std::nullopt;
    // Still waiting: it did not move between the two looks.
    if (!waitsForInput(process, input))
        return std::nullopt;
    return folder;
}

} // namespace

// One launched shell: the process, and the thread that reads its output into the session.
// Destroyed only outside the session's lock, because its destructor joins the reader, which
// takes that lock.
struct BashSession::Shell
{
    Shell(BashSession &session, ChildProcess process, uint64_t generation)
        : child(std::move(process)), input(child.inputFd()), generation(generation)
    {
        if (!wake.isValid()) // without it the reader could not be stopped
            throw Error(std::string("Couldn't start ") + kShellPath + ": " + std::strerror(errno));
        reader.start([this, &session](std::stop_token) { read(session); }, stop);
    }

    // Stopping the reader (first, as the last member) wakes its poll; then it is joined.
    // ~ChildProcess closes the pipes: a shell still running reads end of input and exits.
    ~Shell() = default;

    // Hands each chunk to the session in reading order, until end of file or until stopped.
    void read(BashSession &session)
    {
        const int output = child.outputFd();
        char buffer[64 * 1024];
        for (;;) {
            pollfd polled[2] = {{output, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            if (::poll(polled, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (polled[1].revents & POLLIN)
                return;
            if (!(polled[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t count = ::read(output, buffer, sizeof buffer);
            if (count > 0) {
                session.append(generation, std::string_view(buffer, static_cast<size_t>(count)));
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
        session.outputEnded(generation);

        // The output ends when the shell exits: reap it then, so an exited shell of an idle
        // session does not stay a zombie until its next command.
        pollfd polled[2] = {{child.exitFd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
        if (::poll(polled, 2, kReapWaitMilliseconds) > 0 && (polled[0].revents & POLLIN)) {
            {
                MutexLock lock(session.m_mutex);
                child.tryReap();
            }
            session.m_changed.notify_all();
        }
    }

    // How long the reader waits for the exit that follows the end of the output.
    static constexpr int kReapWaitMilliseconds = 2000;

    // Reaped and signalled only under the session's m_mutex, so a signal never reaches a process
    // that took the number of a shell already reaped. Not annotated: the lock is another
    // object's, which the analysis cannot name from here.
    ChildProcess child;
    const int input; // The shell's standard input, written by the command holding the turn.
    const uint64_t generation;
    // What the commands written to this shell keep alive until it is past them (run()'s
    // `keep`). Guarded by the session's m_mutex; let go outside it.
    std::vector<std::shared_ptr<const void>> keeps;
    const std::stop_source stop;
    const StopWake wake{stop.get_token()}; // readable once the reader is to stop
    ThreadOwner reader;                    // Last: started once everything it reads is in place.
};

// A command's place in the line: commands of one session run one at a time, in arrival order.
class BashSession::Turn final
{
public:
    Turn(BashSession &session, std::stop_token stop) : m_session(session)
    {
        MutexLock lock(session.m_mutex);
        const uint64_t ticket = session.m_nextTicket++;
        session.m_waiting.push_back(ticket);
        m_held = session.m_changed.wait(lock, stop, [&]() ONDRIX_REQUIRES(session.m_mutex) {
            return !session.m_busy && session.m_waiting.front() == ticket;
        });
        std::erase(session.m_waiting, ticket);
        if (m_held)
            session.m_busy = true;
        lock.unlock();
        session.m_changed.notify_all();
    }

    ~Turn()
    {
        if (!m_held)
            return;
        {
            MutexLock lock(m_session.m_mutex);
            m_session.m_busy = false;
        }
        m_session.m_changed.notify_all();
    }

    bool held() const { return m_held; }

private:
    BashSession &m_session;
    bool m_held = false;
};

BashSession::BashSession(std::filesystem::path workingDirectory, double defaultTimeout)
    : m_workingDirectory(std::move(workingDirectory)), m_defaultTimeout(defaultTimeout)
{}

BashSession::~BashSession()
{
    std::shared_ptr<Shell> shell;
    {
        MutexLock lock(m_mutex);
        shell = std::move(m_shell);
    }
    shell.reset(); // joins the reader outside the lock
}

void BashSession::start()
{
    MutexLock lifecycle(m_lifecycle);
    startLocked({});
}

void BashSession::startLocked(std::stop_token stop)
{
    std::error_code error;
    std::filesystem::create_directories(m_workingDirectory, error);
    if (error)
        throw Error("Couldn't create the folder " + m_workingDirectory.string() + ": " +
                    error.message());

    std::optional<std::string> loginPath;
    {
        MutexLock lock(m_mutex);
        loginPath = m_loginPath;
    }
    if (!loginPath) {
        loginPath = resolveLoginPath(stop);
        MutexLock lock(m_mutex);
        if (!m_loginPath)
            m_loginPath = loginPath;
    }

    SpawnRequest request;
    request.path = kShellPath;
    request.arguments = {"-f"};
    request.environment = environment(loginPath);
    request.workingDirectory = m_workingDirectory;
    request.pipeInput = true;
    ChildProcess process;
    try {
        process = ChildProcess::spawn(request);
    } catch (const LaunchError &launch) {
        throw Error(std::string("Couldn't start ") + kShellPath + ": " + launch.description());
    }

    uint64_t generation;
    {
        MutexLock lock(m_mutex);
        generation = m_generation + 1;
    }
    auto shell = std::make_shared<Shell>(*this, std::move(process), generation);
    std::shared_ptr<Shell> previous;
    {
        MutexLock lock(m_mutex);
        previous = forgetShell();
        m_shell = std::move(shell);
        m_generation = generation;
        m_outputEnded = false;
        m_settled = true;
    }
    m_changed.notify_all();
    previous.reset(); // released as by the destructor, outside the lock
}

std::shared_ptr<BashSession::Shell> BashSession::forgetShell()
{
    ++m_generation; // a command waiting on the forgotten shell sees it gone
    return std::move(m_shell);
}

std::shared_ptr<BashSession::Shell> BashSession::killShell()
{
    if (isRunningLocked()) {
        // The shell leads its own process group: this ends it and everything it started.
        m_shell->child.signalGroup(SIGKILL);
        m_shell->child.signal(SIGTERM);
    }
    return forgetShell();
}

void BashSession::restart()
{
    MutexLock lifecycle(m_lifecycle);
    std::shared_ptr<Shell> previous;
    {
        MutexLock lock(m_mutex);
        previous = killShell();
    }
    m_changed.notify_all();
    previous.reset();
    startLocked({});
}

void BashSession::discardShell(uint64_t generation)
{
    MutexLock lifecycle(m_lifecycle);
    std::shared_ptr<Shell> previous;
    {
        MutexLock lock(m_mutex);
        if (generation != m_generation)
            return; // already replaced by a restart or a shutdown
        previous = killShell();
    }
    m_changed.notify_all();
    previous.reset();
}

bool BashSession::isRunningLocked() const
{
    return m_shell && !m_shell->child.tryReap();
}

bool BashSession::isRunning()
{
    MutexLock lock(m_mutex);
    return isRunningLocked();
}

std::optional<int> BashSession::runningPid()
{
    MutexLock lock(m_mutex);
    if (!isRunningLocked())
        return std::nullopt;
    return m_shell->child.pid();
}

std::optional<std::filesystem::path> BashSession::currentFolder()
{
    return settledFolder(std::nullopt);
}

std::optional<std::filesystem::path> BashSession::settledFolder(std::optional<uint64_t> turn)
{
    // The status line reaches the session a moment before the shell is back at its input:
    // give it that moment, never long enough to matter to the caller.
    const auto giveUp = Clock::now() + kSettleWait;
    for (;;) {
        {
            MutexLock lock(m_mutex);
            if (turn) {
                // Only the shell the command is written to tells where the command starts.
                if (*turn != m_generation || !isRunningLocked())
                    return std::nullopt;
            } else {
                if (!isRunningLocked())
                    return m_workingDirectory;
                if (m_busy || !m_waiting.empty())
                    return std::nullopt;
            }
            if (!m_settled)
                return std::nullopt;
            // The shell is reaped only under this lock, so the number is still its own; and no
            // command is written to it while the lock is held.
            if (auto folder = waitingShellFolder(m_shell->child.pid(), m_shell->input))
                return folder;
        }
        if (Clock::now() >= giveUp)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BashSession::interrupt()
{
    const auto pid = runningPid();
    if (!pid)
        return;
    // A failure to run the interrupt program changes nothing for the caller.
    (void)runProcess(kInterruptProgram, {"-INT", "-P", std::to_string(*pid)}, 10, std::nullopt);
}

void BashSession::shutdown()
{
    MutexLock lifecycle(m_lifecycle);
    interrupt();
    std::shared_ptr<Shell> previous;
    {
        MutexLock lock(m_mutex);
        if (isRunningLocked())
            m_shell->child.signal(SIGTERM);
        previous = forgetShell();
    }
    m_changed.notify_all();
    previous.reset();
}

void BashSession::ensureRunning(std::stop_token stop)
{
    MutexLock lifecycle(m_lifecycle);
    if (!isRunning())
        startLocked(stop);
}

void BashSession::append(uint64_t generation, std::string_view chunk)
{
    {
        MutexLock lock(m_mutex);
        if (generation != m_generation)
            return; // output of a shell this session no longer uses
        m_buffer.append(chunk);
    }
    m_changed.notify_all();
}

void BashSession::outputEnded(uint64_t generation)
{
    {
        MutexLock lock(m_mutex);
        if (generation != m_generation)
            return;
        m_outputEnded = true;
    }
    m_changed.notify_all();
}

BashSession::Result BashSession::run(const std::string &command, std::optional<double> timeout,
                                     std::stop_token stop, const Check &check,
                                     std::shared_ptr<const void> keep)
{
    const Result cancelledBeforeStart{truncate("") + "\n[cancelled]", std::nullopt, false};
    Turn turn(*this, stop);
    if (!turn.held())
        return cancelledBeforeStart;

    ensureRunning(stop);

    const std::string marker = makeMarker();
    std::shared_ptr<Shell> shell;
    uint64_t generation;
    {
        MutexLock lock(m_mutex);
        shell = m_shell;
        generation = m_generation;
        m_buffer.clear();
    }
    if (stop.stop_requested())
        return cancelledBeforeStart;
    // This command holds the turn: the shell stays where the check sees it until it is written.
    if (check && !check(settledFolder(generation)))
        return {"", std::nullopt, false, true};

    const auto deadline = deadlineAfter(timeout.value_or(m_defaultTimeout));

    // The group's input is the null device, so a command that reads its input ends at once;
    // the marker line starts with a line break, so output without a final one stays apart.
    const std::string payload =
        "{ " + command + "\n} < /dev/null\nprintf '\\n" + marker + "%d\\n' $?\n";
    size_t written = 0;
    if (shell) {
        while (written < payload.size() && !stop.stop_requested() && Clock::now() < deadline) {
            const ssize_t count =
                ::write(shell->input, payload.data() + written, payload.size() - written);
            if (count > 0) {
                written += static_cast<size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno != EAGAIN)
                break; // the shell is gone; the loop below reports it
            // A shell still busy with an earlier command has a full input pipe: wait for room.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                earlier(deadline, Clock::now() + std::chrono::milliseconds(250)) - Clock::now());
            pollfd polled{shell->input, POLLOUT, 0};
            ::poll(&polled, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
        }
    }
    shell.reset();

    // A payload cut short stays in the shell's input: the next command's text would complete
    // it, and the two would run as one, the next reporting the status of work it never did.
    // Only a new shell gives the next command a clean start; this command never ran whole.
    if (written > 0 && written < payload.size()) {
        discardShell(generation);
        std::string text;
        {
            MutexLock lock(m_mutex);
            text = decodeUTF8Lossy(m_buffer);
        }
        if (stop.stop_requested())
            return {truncate(text) + "\n[cancelled]", std::nullopt, false};
        return {truncate(text + "\n[shell exited]"), std::nullopt, false};
    }

    const std::string_view markerView(marker);
    size_t scanned = 0;
    size_t found = std::string::npos;
    // What the shell is past once this command's marker comes; let go after the lock.
    std::vector<std::shared_ptr<const void>> done;
    MutexLock lock(m_mutex);
    if (keep && written == payload.size() && generation == m_generation && m_shell)
        m_shell->keeps.push_back(std::move(keep));
    for (;;) {
        if (found == std::string::npos) {
            // Only the bytes since the last look can hold the start of the marker.
            const size_t from = scanned > markerView.size() ? scanned - markerView.size() : 0;
            found = m_buffer.find(markerView, from);
            scanned = m_buffer.size();
        }
        if (found != std::string::npos) {
            const size_t digits = found + markerView.size();
            size_t end = digits;
            while (end < m_buffer.size() && m_buffer[end] >= '0' && m_buffer[end] <= '9')
                ++end;
            // Wait for the whole status (ended by its line break) unless the shell is gone.
            if (end < m_buffer.size() || m_outputEnded || generation != m_generation) {
                std::optional<int> exitCode;
                int value = 0;
                const auto parsed =
                    std::from_chars(m_buffer.data() + digits, m_buffer.data() + end, value);
                if (end > digits && parsed.ec == std::errc() && parsed.ptr == m_buffer.data() + end)
                    exitCode = value;
                // A marker without its status was not printed by the marker line itself.
                if (generation == m_generation)
                    m_settled = exitCode.has_value();
                // The shell runs commands in the order written, and none is written after this
                // one while it holds the turn: the shell is past every one it was given.
                if (generation == m_generation && m_shell)
                    done.swap(m_shell->keeps);
                const auto text = decodeUTF8Lossy(std::string_view(m_buffer).substr(0, found));
                return {truncate(trimmingLineBreaks(text)), exitCode, false};
            }
        }

        if (Clock::now() > deadline) {
            if (generation == m_generation)
                m_settled = false; // the command goes on, and may change folders yet
            return {truncate(decodeUTF8Lossy(m_buffer)), std::nullopt, true};
        }

        const bool sameShell = generation == m_generation;
        if (!sameShell || !isRunningLocked()) {
            // What the shell wrote before it exited is in the pipe; wait briefly for its end
            // (a background child that inherited the pipe could hold it open).
            const auto settle = earlier(deadline, Clock::now() + std::chrono::milliseconds(250));
            m_changed.wait_until(lock, settle, [&]() ONDRIX_REQUIRES(m_mutex) {
                return m_outputEnded || generation != m_generation || !sameShell;
            });
            return {truncate(decodeUTF8Lossy(m_buffer) + "\n[shell exited]"), std::nullopt, false};
        }

        const size_t seen = m_buffer.size();
        const bool ended = m_outputEnded;
        const auto wake = earlier(deadline, deadlineAfter(kRecheckInterval));
        m_changed.wait_until(lock, stop, wake, [&]() ONDRIX_REQUIRES(m_mutex) {
            return m_buffer.size() != seen || m_outputEnded != ended ||
                   generation != m_generation || !isRunningLocked();
        });
        if (stop.stop_requested()) {
            if (generation == m_generation)
                m_settled = false; // the interrupted command may not have ended yet
            const auto text = truncate(decodeUTF8Lossy(m_buffer));
            lock.unlock();
            interrupt();
            return {text + "\n[cancelled]", std::nullopt, false};
        }
    }
}

std::vector<std::string> BashSession::environment(const std::optional<std::string> &loginPath) const
{
    const std::pair<std::string, std::string> settings[] = {
        {"PATH", loginPath ? *loginPath + ":" + kPathTail : std::string(kPathTail)},
        {"TERM", "dumb"},
        {"NO_COLOR", "1"},
        {"CI", "1"},
        {"PAGER", "cat"},
        {"GIT_PAGER", "cat"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"HOMEBREW_NO_AUTO_UPDATE", "1"},
        {"npm_config_yes", "true"},
    };
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        const bool replaced =
            std::any_of(std::begin(settings), std::end(settings),
                        [&](const auto &setting) { return setting.first == name; });
        if (!replaced && !isRemovedVariable(name))
            entries.emplace_back(text);
    }
    for (const auto &[name, value] : settings)
        entries.push_back(name + "=" + value);
    return entries;
}

std::optional<std::string> BashSession::resolveLoginPath(std::stop_token stop)
{
    SpawnRequest probe;
    probe.path = kShellPath;
    probe.arguments = {"-ilc",
                       std::string("printf '") + kProbeStart + "%s" + kProbeEnd + "' \"$PATH\""};
    // The user's start-up files run here: keep the provider keys away from them too.
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (!isRemovedVariable(text.substr(0, text.find('='))))
            entries.emplace_back(text);
    }
    probe.environment = std::move(entries);
    probe.discardErrors = true;

    ChildRun run;
    try {
        run = runChild(probe, kLoginProbeTimeout, std::nullopt, stop);
    } catch (const Error &) {
        return std::nullopt; // not launched, or the caller gave up: the fixed tail alone
    }
    if (run.timedOut)
        return std::nullopt;
    const std::string text = decodeUTF8Lossy(run.bytes);
    const auto start = text.find(kProbeStart);
    if (start == std::string::npos)
        return std::nullopt;
    const auto valueStart = start + std::strlen(kProbeStart);
    const auto end = text.find(kProbeEnd, valueStart);
    if (end == std::string::npos)
        return std::nullopt;
    return text.substr(valueStart, end - valueStart);
}

std::string BashSession::truncate(std::string_view text)
{
    const size_t count = graphemeCount(text);
    if (count <= kOutputLimit)
        return std::string(text);
    return graphemePrefix(text, kOutputHead) + "\n…[" + std::to_string(count - kOutputLimit) +
           " characters omitted]…\n" + graphemeSuffix(text, kOutputTail);
}

} // namespace ondrix
