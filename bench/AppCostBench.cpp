// What the real program costs on a desktop (run inside scripts/with-desktop, which gives it a
// private X server, D-Bus session and window manager): `ondrix` is started as a person starts it,
// beside a system tray (trayer) of the bench's own, in a session folder of its own, with the
// model service played by a loopback server in the bench. Measured: the time from exec to each
// of its three console lines and to its icon's embedding in the tray; its CPU time (every
// thread, from the kernel's per-thread run times) per wall second over 10 seconds with the ask
// panel hidden and the companion shown while the pointer is still, with the companion hidden,
// while the pointer moves 60 times a second (XTest motion, as a mouse makes), and while an
// answer of 2,000 deltas streams into the ask panel; and its resident memory after the start
// and after 200 short conversations, each asked through an ondrix:// link (as another program
// asks) and followed by "new conversation" (Ctrl+N in the ask panel). A program of its own: the
// figures are rates and moments of another process, not times per call.
//
// Usage: AppCostBench PATH-OF-ondrix [shown|hidden|conversations]...
// The program is started three times: "shown" (the start, at rest, following, streaming),
// "hidden" (the companion hidden by its setting) and "conversations"; all three without names.

#include "bench/LoopbackListener.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kPatience = std::chrono::seconds(30);
const char *const kLines[] = {"Ondrix: launching", "Ondrix: engine ready", "Ondrix: started"};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Windows vanish while they are looked at; the errors that gives are expected.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

bool hasClass(Display *display, Window window, const std::string &name)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    std::string parts = std::string(hint.res_name ? hint.res_name : "") + " " +
                        std::string(hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    for (char &c : parts)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return parts.find(name) != std::string::npos;
}

// Whether a window of class `name` sits inside trayer's window.
bool embedded(Display *display, Window window, bool insideTray, const std::string &name)
{
    insideTray = insideTray || hasClass(display, window, "trayer");
    if (insideTray && hasClass(display, window, name))
        return true;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = embedded(display, children[i], insideTray, name);
    if (children)
        XFree(children);
    return found;
}

// Drains the X connection; false when `until` passed without an event.
bool waitForEvents(Display *display, Clock::time_point until, int otherFd = -1)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0)
        return false;
    if (XPending(display) == 0) {
        pollfd descriptors[2] = {{ConnectionNumber(display), POLLIN, 0}, {otherFd, POLLIN, 0}};
        if (poll(descriptors, otherFd >= 0 ? 2 : 1, int(left.count())) <= 0)
            return false;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    return true;
}

pid_t spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
            int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                     environment.empty() ? environ : envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Nanoseconds every live thread of `pid` has run (the scheduler's own count, finer than the
// clock ticks of /proc/PID/stat).
double runNanoseconds(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    DIR *tasks = opendir(folder.c_str());
    if (!tasks)
        return 0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(folder + "/" + entry->d_name + "/schedstat");
        double ran = 0;
        if (schedstat >> ran)
            total += ran;
    }
    closedir(tasks);
    return total;
}

double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    }
    return 0;
}

// The threads' share of the last rate measured by thread, printed after it.
std::string g_breakdown;

// Nanoseconds each live thread of `pid` has run, by thread id, with its name.
std::map<std::string, std::pair<std::string, double>> threadRunNanoseconds(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    std::map<std::string, std::pair<std::string, double>> threads;
    DIR *tasks = opendir(folder.c_str());
    if (!tasks)
        return threads;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = folder + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        std::ifstream comm(task + "/comm");
        double ran = 0;
        std::string name;
        std::getline(comm, name);
        if (schedstat >> ran)
            threads[entry->d_name] = {name, ran};
    }
    closedir(tasks);
    return threads;
}

// The program's CPU milliseconds per wall second over `measured`; with `byThread`, also printed
// for each thread that ran more than 1 ms a second, so that a missed goal says where it goes.
// Threads that end within the measurement take their time with them (the kernel keeps it per
// thread): a measurement must end before the work it measures does.
double cpuRate(pid_t pid, bool byThread = false, std::chrono::seconds measured = kMeasured)
{
    const auto threadsBefore = threadRunNanoseconds(pid);
    const double before = runNanoseconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(measured);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = (runNanoseconds(pid) - before) / 1e6 / wall;
    if (byThread) {
        for (const auto &[id, thread] : threadRunNanoseconds(pid)) {
            const auto earlier = threadsBefore.find(id);
            const double ran =
                thread.second - (earlier == threadsBefore.end() ? 0 : earlier->second.second);
            if (ran / 1e6 / wall > 1) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "AppCostBench   of which thread %-8s %-16s %8.2f ms/s\n", id.c_str(),
                              thread.first.c_str(), ran / 1e6 / wall);
                g_breakdown += line;
            }
        }
    }
    return rate;
}

void moveTo(Display *display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
}

// One start of the program, what it printed and when, and its tray icon.
struct Started
{
    pid_t pid = -1;
    double lines[3] = {-1, -1, -1}; // milliseconds from exec
    double trayIcon = -1;
    std::atomic<bool> ended{false};
    std::thread drain; // keeps reading its console so that it never blocks

    ~Started()
    {
        end(pid);
        // Children of the program may hold its console open: the reader stops on its own word.
        ended = true;
        if (drain.joinable())
            drain.join();
    }
};

void start(Started &started, Display *display, const std::string &program,
           const std::vector<std::string> &environment)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    const auto exec = Clock::now();
    started.pid = spawn({program}, environment, pipeFds[1]);
    close(pipeFds[1]);
    if (started.pid < 0) {
        close(pipeFds[0]);
        return;
    }
    const int console = pipeFds[0];
    std::string text;
    const auto until = exec + kPatience;
    bool open = true;
    while (Clock::now() < until && (started.lines[2] < 0 || started.trayIcon < 0)) {
        waitForEvents(display, until, open ? console : -1);
        if (started.trayIcon < 0 && embedded(display, DefaultRootWindow(display), false, "ondrix"))
            started.trayIcon = millisecondsSince(exec);
        pollfd descriptor{console, POLLIN, 0};
        while (open && poll(&descriptor, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t got = read(console, buffer, sizeof buffer);
            if (got <= 0) {
                open = false;
                break;
            }
            text.append(buffer, size_t(got));
            for (int i = 0; i < 3; ++i) {
                if (started.lines[i] < 0 &&
                    text.find(std::string(kLines[i]) + "\n") != std::string::npos)
                    started.lines[i] = millisecondsSince(exec);
            }
        }
    }
    started.drain = std::thread([console, &ended = started.ended] {
        char buffer[4096];
        while (!ended) {
            pollfd descriptor{console, POLLIN, 0};
            if (poll(&descriptor, 1, 100) > 0 && read(console, buffer, sizeof buffer) <= 0)
                break;
        }
        close(console);
    });
}

// Prints a figure; with a goal, whether it is met. A negative figure was not measured.
void report(const char *name, double figure, const char *unit,
            std::optional<double> goal = std::nullopt)
{
    if (!goal) {
        std::printf("AppCostBench %-60s %8.2f %-5s (no goal)\n", name, figure, unit);
    } else {
        const bool ok = figure >= 0 && figure <= *goal;
        std::printf("AppCostBench %-60s %8.2f %-5s (goal <= %g) %s\n", name, figure, unit, *goal,
                    ok ? "ok" : "OVER");
    }
    std::fputs(g_breakdown.c_str(), stdout);
    g_breakdown.clear();
    std::fflush(stdout);
}

// ---- the model service, on the loopback interface ---------------------------------------

// One section of a long answer, Markdown as answers come: headings, lists, a table, code.
const std::string kSection = R"md(## Step %

Here is a **short** explanation with `inline code`, a [link](https://example.org) and some
*emphasis* that runs over two lines, as answers often do when they explain something.

1. Install the tools with your package manager
2. Configure the build in a fresh folder
   - Debug builds keep the assertions

| Option | Meaning | Default |
| --- | --- | --- |
| -j | parallel jobs | the number of cores |

```bash
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
```

)md";

constexpr size_t kLongDeltas = 2000;
constexpr size_t kDeltaBytes = 10; // a 20 KB answer

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string chunk(const std::string &event)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", event.size());
    return size + event + "\r\n";
}

// The messages protocol's events of an answer made of `pieces`, each event an HTTP chunk.
std::vector<std::string> answerChunks(const std::vector<std::string> &pieces)
{
    std::vector<std::string> chunks;
    chunks.push_back(chunk("event: message_start\ndata: {\"type\":\"message_start\",\"message\":"
                           "{\"id\":\"msg_bench\",\"type\":\"message\",\"role\":\"assistant\","
                           "\"model\":\"claude-opus-5\",\"content\":[],\"stop_reason\":null,"
                           "\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}\n\n"));
    chunks.push_back(chunk("event: content_block_start\ndata: {\"type\":\"content_block_start\","
                           "\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"));
    for (const std::string &piece : pieces) {
        chunks.push_back(chunk("event: content_block_delta\ndata: {\"type\":"
                               "\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
                               "\"text_delta\",\"text\":" +
                               jsonString(piece) + "}}\n\n"));
    }
    chunks.push_back(chunk("event: content_block_stop\ndata: {\"type\":\"content_block_stop\","
                           "\"index\":0}\n\n"));
    chunks.push_back(chunk("event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":"
                           "{\"stop_reason\":\"end_turn\",\"stop_sequence\":null},\"usage\":"
                           "{\"output_tokens\":" +
                           std::to_string(pieces.size()) + "}}\n\n"));
    chunks.push_back(chunk("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"));
    chunks.push_back("0\r\n\r\n");
    return chunks;
}

std::vector<std::string> longAnswerPieces()
{
    std::string answer;
    for (int section = 1; answer.size() < kLongDeltas * kDeltaBytes; ++section) {
        std::string text = kSection;
        text.replace(text.find('%'), 1, std::to_string(section));
        answer += text;
    }
    std::vector<std::string> pieces;
    for (size_t i = 0; i < kLongDeltas; ++i)
        pieces.push_back(answer.substr(i * kDeltaBytes, kDeltaBytes));
    return pieces;
}

bool sendAll(int connection, const std::string &bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL: a program that hangs up early must not end the bench with SIGPIPE.
        const ssize_t wrote =
            ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        sent += size_t(wrote);
    }
    return true;
}

// The model service on 127.0.0.1: POST /v1/messages answers a short streamed answer, or, when
// asked for, the long one whose 2,000 deltas come evenly over 10 seconds as a model writes;
// GET /v1/models lists one model; anything else is not found. One request per connection.
class ModelService final
{
public:
    ModelService() : m_longAnswer(answerChunks(longAnswerPieces()))
    {
        const ondrix::bench::LoopbackListener listener =
            ondrix::bench::listenOnLoopback(16, "AppCostBench: loopback model service");
        m_socket = listener.socket;
        m_port = listener.port;
        m_accepting = std::thread([this] { acceptLoop(); });
    }

    ~ModelService()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        m_accepting.join();
        ::close(m_socket);
        for (std::thread &connection : m_connections)
            connection.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Whether the next questions get the long answer.
    void answerLong(bool answerLong)
    {
        std::lock_guard lock(m_mutex);
        m_answerLong = answerLong;
    }

    // Questions read (POST /v1/messages) and answers written to their end, counted from the
    // start; and how many questions carried an earlier answer (a conversation that went on).
    size_t questions() const { return counted(m_questions); }
    size_t answers() const { return counted(m_answers); }
    size_t continued() const { return counted(m_continued); }

    // Waits until `count` is reached, or `until` passes; true when reached.
    bool waitForQuestions(size_t count, Clock::time_point until)
    {
        return waitFor(m_questions, count, until);
    }
    bool waitForAnswers(size_t count, Clock::time_point until)
    {
        return waitFor(m_answers, count, until);
    }

private:
    size_t counted(const size_t &count) const
    {
        std::lock_guard lock(m_mutex);
        return count;
    }

    bool waitFor(const size_t &count, size_t wanted, Clock::time_point until)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_until(lock, until, [&] { return count >= wanted; });
    }

    void acceptLoop()
    {
        while (true) {
            const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return; // shut down
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, connection] {
                serve(connection);
                ::close(connection);
            });
        }
    }

    void serve(int connection)
    {
        // The request: its head, then as many body bytes as Content-Length says.
        std::string request;
        char buffer[65536];
        size_t needed = std::string::npos;
        while (request.size() < needed) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                return;
            request.append(buffer, size_t(got));
            const size_t headEnd = request.find("\r\n\r\n");
            if (needed == std::string::npos && headEnd != std::string::npos) {
                size_t length = 0;
                std::string head = request.substr(0, headEnd);
                for (char &c : head)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const size_t field = head.find("\r\ncontent-length:");
                if (field != std::string::npos)
                    length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
                needed = headEnd + 4 + length;
            }
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        if (line.rfind("GET /v1/models", 0) == 0) {
            const std::string body = "{\"data\":[{\"type\":\"model\",\"id\":\"claude-opus-5\","
                                     "\"display_name\":\"Claude Opus 5\"}],\"has_more\":false}";
            sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                    body);
            return;
        }
        if (line.rfind("POST /v1/messages ", 0) != 0) {
            sendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
            return;
        }
        bool answerLong = false;
        {
            std::lock_guard lock(m_mutex);
            ++m_questions;
            if (request.find("\"role\":\"assistant\"") != std::string::npos)
                ++m_continued;
            answerLong = m_answerLong;
        }
        m_changed.notify_all();

        bool whole = sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        if (answerLong) {
            // The deltas evenly over ten seconds, each one written as the model gives it.
            const auto start = Clock::now();
            const auto step = std::chrono::duration_cast<Clock::duration>(kMeasured) / kLongDeltas;
            for (size_t i = 0; whole && i < m_longAnswer.size(); ++i) {
                whole = sendAll(connection, m_longAnswer[i]);
                if (i >= 2 && i < 2 + kLongDeltas)
                    std::this_thread::sleep_until(start + step * (i - 1));
            }
        } else {
            std::string answer;
            for (const std::string &piece :
                 answerChunks({"Hello", "! How can", " I help", " you today?"}))
                answer += piece;
            whole = sendAll(connection, answer);
        }
        if (whole) {
            {
                std::lock_guard lock(m_mutex);
                ++m_answers;
            }
            m_changed.notify_all();
        }
    }

    const std::vector<std::string> m_longAnswer;
    int m_socket = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_answerLong = false;
    size_t m_questions = 0;
    size_t m_answers = 0;
    size_t m_continued = 0;
    std::vector<std::thread> m_connections;
    std::thread m_accepting; // last: started once the rest is in place
};

// A session folder of the bench's own, as a person's who has been through the first start's
// introduction: data with `settings` besides, keys in a file, the runtime folder. The model
// service is the bench's own, on the loopback interface, and links may ask the companion at
// once, as a person allows for a program that asks it.
std::vector<std::string> sessionEnvironment(const std::filesystem::path &folder,
                                            const std::string &serviceURL,
                                            const std::string &settings = {})
{
    namespace fs = std::filesystem;
    for (const char *sub : {"data", "home", "config", "share/applications", "runtime"})
        fs::create_directories(folder / sub);
    fs::permissions(folder / "runtime", fs::perms::owner_all);
    std::ofstream(folder / "data" / "settings.json")
        << "{\"hasCompletedOnboarding\": true" << (settings.empty() ? "" : ", ") << settings
        << "}\n";
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name == "QT_QPA_PLATFORM" || name == "HOME" || name.rfind("XDG_", 0) == 0 ||
            name.rfind("ONDRIX_", 0) == 0 || name.rfind("ANTHROPIC_", 0) == 0)
            continue;
        environment.push_back(text);
    }
    environment.push_back("ONDRIX_DATA_DIR=" + (folder / "data").string());
    environment.push_back("ONDRIX_NO_KEYCHAIN=1");
    environment.push_back("HOME=" + (folder / "home").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (folder / "runtime").string());
    environment.push_back("XDG_DATA_HOME=" + (folder / "share").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    // Nothing leaves the machine. The key comes from the environment store.
    environment.push_back("ANTHROPIC_API_KEY=bench");
    environment.push_back("ONDRIX_ANTHROPIC_BASE_URL=" + serviceURL);
    environment.push_back("ONDRIX_ALLOW_URL_AUTORUN=1");
    return environment;
}

// Starts the program with `link` as a person's desktop does when another program opens one:
// it hands the link to the running program and ends. False when it could not be run or failed.
bool openLink(const std::string &program, const std::vector<std::string> &environment,
              const std::string &link)
{
    const pid_t pid = spawn({program, link}, environment, -1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Whether `window` says it is a utility window (a tool window, as the ask panel is).
bool isUtility(Display *display, Window window)
{
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actualType, &format,
                           &count, &left, &data) != Success ||
        !data)
        return false;
    const auto *atoms = reinterpret_cast<const Atom *>(data);
    const bool found = format == 32 && std::find(atoms, atoms + count, utility) != atoms + count;
    XFree(data);
    return found;
}

// The viewable windows of the program's below `window` that the window manager holds (the
// companion and the highlights bypass it) and that are, or are not, utility windows (tool
// windows, as the ask panel is), outermost first: a window found is not looked into.
std::vector<Window> managedWindows(Display *display, Window window, bool utility)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        !attributes.override_redirect && hasClass(display, window, "ondrix") &&
        isUtility(display, window) == utility)
        return {window};
    std::vector<Window> found;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        const std::vector<Window> below = managedWindows(display, children[i], utility);
        found.insert(found.end(), below.begin(), below.end());
    }
    if (children)
        XFree(children);
    return found;
}

// The ask panel, or 0 when it is not shown.
Window askPanel(Display *display)
{
    const std::vector<Window> panels = managedWindows(display, DefaultRootWindow(display), true);
    return panels.empty() ? 0 : panels.front();
}

// The program's windows that the window manager holds and that are no tool windows (the home
// window it opens at the start), each asked to close as its close button does.
void closeMainWindows(Display *display)
{
    for (const Window window : managedWindows(display, DefaultRootWindow(display), false)) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
    }
}

// "New conversation" as a person asks for it: Ctrl+N in the ask panel, given the keyboard
// first. False when no panel is shown.
bool newConversation(Display *display)
{
    const Window panel = askPanel(display);
    if (!panel)
        return false;
    XSetInputFocus(display, panel, RevertToPointerRoot, CurrentTime);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode n = XKeysymToKeycode(display, XK_n);
    // At a typist's pace: the program reads the modifiers' state apart from the keys.
    for (const auto &[key, down] : {std::pair{control, True}, std::pair{n, True},
                                    std::pair{n, False}, std::pair{control, False}}) {
        XTestFakeKeyEvent(display, key, down, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

// The short conversations whose memory is measured, and how long one may take.
constexpr int kConversations = 200;
constexpr auto kAnswerPatience = std::chrono::seconds(10);

// Lets the started program settle and closes the home window it opens at the start, as a person
// does before the program sits in the tray for the day.
void settle(Display *display)
{
    std::this_thread::sleep_for(kSettle);
    closeMainWindows(display);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// One short conversation: asked through a link, answered, then left with "new conversation".
// Empty when it went so, else what went wrong.
std::string converse(Display *display, const std::string &program,
                     const std::vector<std::string> &environment, ModelService &service, int number)
{
    const size_t asked = service.questions();
    const size_t answered = service.answers();
    const std::string link = "ondrix://ask?q=Question%20" + std::to_string(number);
    // A question that comes while the program still ends the last turn is ignored: ask again.
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        if (!openLink(program, environment, link))
            return "the link could not be opened";
        heard = service.waitForQuestions(asked + 1, Clock::now() + std::chrono::seconds(3));
    }
    if (!heard)
        return "the question never came";
    if (!service.waitForAnswers(answered + 1, Clock::now() + kAnswerPatience))
        return "the answer was not taken";
    // The program reads the answer to its end, then the conversation is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!newConversation(display))
        return "no ask panel is shown";
    return {};
}

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::fprintf(stderr, "usage: AppCostBench PATH-OF-ondrix [shown|hidden|conversations]... "
                             "(inside scripts/with-desktop)\n");
        return 2;
    }
    const std::string program = argv[1];
    // Which of the program's runs to make: all when none is named.
    std::vector<std::string> runs(argv + 2, argv + argc);
    const auto wanted = [&runs](const char *name) {
        return runs.empty() || std::find(runs.begin(), runs.end(), name) != runs.end();
    };
    XSetErrorHandler(ignoreErrors);
    Display *display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "AppCostBench: needs an X server with XTEST (scripts/with-desktop)\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    XSync(display, False);

    // The tray, as a desktop panel would hold it.
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, selectionName.c_str(), False);
    const pid_t tray = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "32", "--SetPartialStrut", "false"},
                             {}, -1);
    const auto trayUntil = Clock::now() + kPatience;
    while (XGetSelectionOwner(display, selection) == 0 && waitForEvents(display, trayUntil)) {
    }
    if (XGetSelectionOwner(display, selection) == 0) {
        std::fprintf(stderr, "AppCostBench: trayer did not take the tray\n");
        end(tray);
        return 1;
    }

    char pattern[] = "/tmp/ondrix-app-cost-XXXXXX";
    if (!mkdtemp(pattern)) {
        end(tray);
        return 1;
    }
    const std::filesystem::path folder(pattern);
    moveTo(display, 960, 540);
    ModelService service;

    int status = 0;
    if (wanted("shown")) {
        // Companion shown (the default), the ask panel hidden, the pointer still.
        const auto environment = sessionEnvironment(folder / "shown", service.baseURL());
        Started started;
        start(started, display, program, environment);
        if (started.lines[2] < 0 || started.trayIcon < 0) {
            std::fprintf(stderr, "AppCostBench: ondrix did not start with its tray icon\n");
            status = 1;
        }
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::string("exec to \"") + kLines[i] + "\"";
            report(name.c_str(), started.lines[i], "ms",
                   i == 2 ? std::optional<double>(400) : std::nullopt);
        }
        report("exec to the tray icon embedded", started.trayIcon, "ms", 500);
        settle(display);
        report("resident memory after the start", residentMiB(started.pid), "MiB", 60);
        report("CPU, companion shown, pointer still (1 % = 10 ms/s)",
               cpuRate(started.pid, true) / 10, "%", 0.3);

        // The pointer circles 60 times a second on a connection of its own.
        std::atomic<bool> moving{true};
        std::thread circling([&moving] {
            Display *own = XOpenDisplay(nullptr);
            if (!own)
                return;
            const auto begin = Clock::now();
            auto next = begin;
            while (moving) {
                const double t = std::chrono::duration<double>(next - begin).count();
                moveTo(own, int(960 + 300 * std::cos(M_PI * t)),
                       int(540 + 300 * std::sin(M_PI * t)));
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
            XCloseDisplay(own);
        });
        report("CPU following a pointer moving at 60 Hz", cpuRate(started.pid, true), "ms/s", 25);
        moving = false;
        circling.join();
        moveTo(display, 960, 540);
        std::this_thread::sleep_for(std::chrono::seconds(1));

        // A long answer streams into the ask panel, asked through a link.
        service.answerLong(true);
        const size_t asked = service.questions();
        if (openLink(program, environment, "ondrix://ask?q=Explain%20the%20build") &&
            service.waitForQuestions(asked + 1, Clock::now() + kAnswerPatience)) {
            // Eight of the ten seconds: the session's threads end with the answer.
            report("CPU while 2,000 deltas stream into the ask panel over 10 s",
                   cpuRate(started.pid, true, std::chrono::seconds(8)), "ms/s", 150);
        } else {
            std::fprintf(stderr, "AppCostBench: the long answer was not asked for\n");
            status = 1;
        }
        service.answerLong(false);
        service.waitForAnswers(asked + 1, Clock::now() + kAnswerPatience);
    }
    if (wanted("hidden")) {
        // Companion hidden by its setting.
        const auto environment = sessionEnvironment(folder / "hidden", service.baseURL(),
                                                    "\"showCompanionWhenIdle\": false");
        Started started;
        start(started, display, program, environment);
        if (started.lines[2] < 0) {
            std::fprintf(stderr, "AppCostBench: ondrix did not start\n");
            status = 1;
        }
        settle(display);
        report("CPU, companion hidden, pointer still (1 % = 10 ms/s)",
               cpuRate(started.pid, true) / 10, "%", 0.1);
    }
    if (wanted("conversations")) {
        // Short conversations, each asked through a link and ended with "new conversation".
        const auto environment = sessionEnvironment(folder / "conversations", service.baseURL());
        Started started;
        start(started, display, program, environment);
        if (started.lines[2] < 0) {
            std::fprintf(stderr, "AppCostBench: ondrix did not start\n");
            status = 1;
        }
        settle(display);
        const double atStart = residentMiB(started.pid);
        const size_t continuedBefore = service.continued();
        double afterFirst = -1;
        int held = 0;
        std::string failure;
        for (int i = 0; i < kConversations && failure.empty(); ++i) {
            failure = converse(display, program, environment, service, i + 1);
            if (failure.empty())
                ++held;
            if (i == 0) {
                std::this_thread::sleep_for(kSettle);
                afterFirst = residentMiB(started.pid);
            }
        }
        if (!failure.empty())
            std::fprintf(stderr, "AppCostBench: conversation %d: %s\n", held + 1, failure.c_str());
        std::this_thread::sleep_for(kSettle);
        const double atEnd = residentMiB(started.pid);
        if (held < kConversations || service.continued() != continuedBefore) {
            std::fprintf(stderr,
                         "AppCostBench: %d of %d conversations held; %zu went on from the one "
                         "before\n",
                         held, kConversations, service.continued() - continuedBefore);
            status = 1;
        }
        report("resident memory after the start", atStart, "MiB", 60);
        report("resident memory after the first conversation", afterFirst, "MiB");
        report("resident memory after 200 conversations", atEnd, "MiB");
        report("growth over 200 conversations, from the start", atEnd - atStart, "MiB", 5);
        report("growth from the first conversation to the 200th", atEnd - afterFirst, "MiB");
    }

    end(tray);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    XCloseDisplay(display);
    return status;
}
