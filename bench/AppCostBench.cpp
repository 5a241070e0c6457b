// What the real program costs on a desktop (run inside scripts/with-desktop, which gives it a
// private X server, D-Bus session and window manager): `ondrix` is started as a person starts it,
// beside a system tray (trayer) of the bench's own, in a session folder of its own, with the
// model service's address on the loopback interface. Measured: the time from exec to each of
// its three console lines and to its icon's embedding in the tray; its CPU time (every thread,
// from the kernel's per-thread run times) per wall second over 10 seconds with the ask panel
// hidden and the companion shown while the pointer is still, with the companion hidden, and
// while the pointer moves 60 times a second (XTest motion, as a mouse makes); and its resident
// memory after the start. A program of its own: the figures are rates and moments of another
// process, not times per call.
//
// Usage: AppCostBench PATH-OF-ondrix

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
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

// The program's CPU milliseconds per wall second over kMeasured; with `byThread`, also printed
// for each thread that ran more than 1 ms a second, so that a missed goal says where it goes.
double cpuRate(pid_t pid, bool byThread = false)
{
    const auto threadsBefore = threadRunNanoseconds(pid);
    const double before = runNanoseconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kMeasured);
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

void report(const char *name, double figure, const char *unit, double goal)
{
    const bool ok = figure >= 0 && figure <= goal;
    std::printf("AppCostBench %-52s %8.2f %-5s (goal <= %g) %s\n", name, figure, unit, goal,
                ok ? "ok" : "OVER");
    std::fputs(g_breakdown.c_str(), stdout);
    g_breakdown.clear();
    std::fflush(stdout);
}

// A session folder of the bench's own, as a person's: data, keys in a file, the runtime folder.
std::vector<std::string> sessionEnvironment(const std::filesystem::path &folder)
{
    namespace fs = std::filesystem;
    for (const char *sub : {"data", "home", "config", "share/applications", "runtime"})
        fs::create_directories(folder / sub);
    fs::permissions(folder / "runtime", fs::perms::owner_all);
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
    // Nothing leaves the machine: the model service is asked on a loopback port nobody serves.
    environment.push_back("ANTHROPIC_API_KEY=bench");
    environment.push_back("ONDRIX_ANTHROPIC_BASE_URL=http://127.0.0.1:9");
    return environment;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 2) {
        std::fprintf(stderr, "usage: AppCostBench PATH-OF-ondrix (inside scripts/with-desktop)\n");
        return 2;
    }
    const std::string program = argv[1];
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

    int status = 0;
    {
        // Companion shown (the default), the ask panel hidden, the pointer still.
        const auto environment = sessionEnvironment(folder / "shown");
        Started started;
        start(started, display, program, environment);
        if (started.lines[2] < 0 || started.trayIcon < 0) {
            std::fprintf(stderr, "AppCostBench: ondrix did not start with its tray icon\n");
            status = 1;
        }
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::string("exec to \"") + kLines[i] + "\"";
            report(name.c_str(), started.lines[i], "ms", i == 2 ? 400 : 1e9);
        }
        report("exec to the tray icon embedded", started.trayIcon, "ms", 500);
        std::this_thread::sleep_for(kSettle);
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
    }
    {
        // Companion hidden by its setting.
        const auto environment = sessionEnvironment(folder / "hidden");
        std::ofstream(folder / "hidden" / "data" / "settings.json")
            << "{\"showCompanionWhenIdle\": false}\n";
        Started started;
        start(started, display, program, environment);
        if (started.lines[2] < 0) {
            std::fprintf(stderr, "AppCostBench: ondrix did not start\n");
            status = 1;
        }
        std::this_thread::sleep_for(kSettle);
        report("CPU, companion hidden, pointer still (1 % = 10 ms/s)",
               cpuRate(started.pid, true) / 10, "%", 0.1);
    }

    end(tray);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    XCloseDisplay(display);
    return status;
}
