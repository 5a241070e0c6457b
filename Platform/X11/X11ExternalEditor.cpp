#include "Platform/X11/X11ExternalEditor.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ondrix {

namespace {

// Where programs are looked for when the environment names no PATH.
constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// One application window the desktop shows.
struct ShownWindow
{
    Window window = 0;
    std::optional<int64_t> processID;
};

// The application windows shown now, the bottom of the stacking order first: the window
// manager's clients, or without one the mapped top-level windows. Menus and other windows that
// bypass the window manager are left out.
std::vector<ShownWindow> shownWindows(Display *display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<unsigned long> candidates = listProperty(
        display, root, XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW);
    if (candidates.empty())
        candidates =
            listProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW);
    if (candidates.empty()) {
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
            candidates.assign(children, children + count);
        if (children)
            XFree(children);
    }

    std::vector<ShownWindow> windows;
    for (const unsigned long candidate : candidates) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, candidate, &attributes) ||
            attributes.map_state != IsViewable || attributes.override_redirect)
            continue;
        windows.push_back(ShownWindow{candidate, windowProcessID(display, candidate)});
    }
    return windows;
}

// The newest (topmost) window of `windows` that `wanted` picks.
template <typename Predicate>
std::optional<ShownWindow> topmost(const std::vector<ShownWindow> &windows, Predicate wanted)
{
    const auto found = std::find_if(windows.rbegin(), windows.rend(), wanted);
    if (found == windows.rend())
        return std::nullopt;
    return *found;
}

// Whether the process is gone or only waits to be reaped.
bool processEnded(int64_t processID)
{
    std::ifstream stat("/proc/" + std::to_string(processID) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The state follows the command name, which is in parentheses and may hold any character.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Whether a window manager runs that brings windows to the front on request.
bool offersActiveWindow(Display *display)
{
    const Window root = DefaultRootWindow(display);
    if (listProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                     XA_WINDOW)
            .empty())
        return false;
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const std::vector<unsigned long> supported =
        listProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM);
    return std::find(supported.begin(), supported.end(), activeWindow) != supported.end();
}

void bringToFront(Display *display, Window window)
{
    if (offersActiveWindow(display)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // Source 2: a request on the user's behalf, which window managers honour at once.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XSync(display, False);
}

// The window the desktop has made the active one: the window manager's, or without one the
// top-level window that holds the input focus. 0 when there is none.
Window activeWindow(Display *display)
{
    const Window root = DefaultRootWindow(display);
    if (offersActiveWindow(display)) {
        const std::vector<unsigned long> active = listProperty(
            display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
        return active.empty() ? 0 : active.front();
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // The focus may lie on a child of the top-level window.
    while (focus != 0 && focus != PointerRoot && focus != root) {
        Window rootReturn = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return focus;
        focus = parent;
    }
    return 0;
}

// Waits until `window` is the active window or `seconds` have passed: the window manager says so
// on the root window (_NET_ACTIVE_WINDOW), so each change of the root's properties is looked at.
bool becomesActive(Display *display, Window window, double seconds)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);
    const auto deadline = deadlineAfter(seconds);
    bool active = activeWindow(display) == window;
    while (!active) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (::poll(&connection, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                break;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        active = activeWindow(display) == window;
    }
    XSelectInput(display, root, NoEventMask);
    XSync(display, False);
    return active;
}

// Waits until the process of `processFd` has ended or `seconds` have passed; true when it ended.
// Without a pidfd, /proc tells, looked at every 50 ms.
bool waitForEnd(int64_t processID, int processFd, double seconds)
{
    const auto deadline = deadlineAfter(seconds);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (processFd >= 0) {
            pollfd ended{processFd, POLLIN, 0};
            const int ready =
                ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (ready > 0)
                return true;
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (processEnded(processID))
            return true;
        if (left.count() <= 0)
            return false;
        sleepFor(0.05, std::stop_token());
    }
}

// Sends `signalNumber` to the process `processFd` names (never to another that took its id
// since), or to `processID` where there is no pidfd.
void signalProcess(int64_t processID, int processFd, int signalNumber)
{
    if (processFd >= 0)
        ::syscall(SYS_pidfd_send_signal, processFd, signalNumber, nullptr, 0);
    else if (!processEnded(processID))
        ::kill(static_cast<pid_t>(processID), signalNumber);
}

// A new private folder for an instance's own files in the temporary folder, with the folders its
// environment names; empty when none can be made.
std::filesystem::path makeInstanceFolder()
{
    std::error_code failed;
    std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    if (base.empty())
        base = "/tmp";
    std::string pattern = (base / "ondrix-editor-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    const std::filesystem::path folder = pattern;
    for (const char *name : {"config", "data", "cache", "state"})
        std::filesystem::create_directory(folder / name, failed);
    return folder;
}

// What an instance sees in place of the person's: its folders, and settings kept in memory, so
// that nothing it writes (window state, recent files, the copies of unsaved text it saves)
// reaches the person's files or settings.
std::vector<std::string> instanceEnvironment(const std::filesystem::path &folder)
{
    return {"XDG_CONFIG_HOME=" + (folder / "config").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(),
            "XDG_CACHE_HOME=" + (folder / "cache").string(),
            "XDG_STATE_HOME=" + (folder / "state").string(), "GSETTINGS_BACKEND=memory"};
}

// `program` found as an executable file in one of the folders of `searchPath`; relative folders
// (an empty entry means the current one) are never searched.
std::optional<std::string> findProgram(const std::string &program, std::string_view searchPath)
{
    const auto runnable = [](const std::filesystem::path &path) {
        std::error_code failed;
        return std::filesystem::is_regular_file(path, failed) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        const std::filesystem::path path(program);
        if (path.is_absolute() && runnable(path))
            return program;
        return std::nullopt;
    }
    size_t start = 0;
    while (start <= searchPath.size()) {
        const size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::filesystem::path folder(searchPath.substr(start, end - start));
        if (folder.is_absolute() && runnable(folder / program))
            return (folder / program).string();
        start = end + 1;
    }
    return std::nullopt;
}

// The program an entry runs, found on `searchPath`; nullopt for an entry that runs in a terminal,
// has no Exec= or names a program that is not there.
std::optional<std::string> programOf(const DesktopEntry &entry, std::string_view searchPath)
{
    const std::vector<std::string> words = entry.commandLine();
    if (entry.terminal || words.empty())
        return std::nullopt;
    return findProgram(words.front(), searchPath);
}

} // namespace

X11ExternalEditor::X11ExternalEditor(std::string desktopID,
                                     std::vector<std::string> ownInstanceOptions, Launcher launch,
                                     std::shared_ptr<Accessibility> accessibility,
                                     std::vector<std::filesystem::path> applicationFolders,
                                     std::optional<std::string> displayName)
    : m_desktopID(std::move(desktopID)), m_ownInstanceOptions(std::move(ownInstanceOptions)),
      m_launch(std::move(launch)), m_accessibility(std::move(accessibility)),
      m_applicationFolders(std::move(applicationFolders)), m_displayName(std::move(displayName))
{}

X11ExternalEditor::~X11ExternalEditor()
{
    std::map<int64_t, Instance> left;
    {
        MutexLock lock(m_mutex);
        left.swap(m_instances);
    }
    for (const auto &[processID, instance] : left)
        end(processID, instance);
    MutexLock lock(m_mutex);
    closeOwnDisplay(m_display);
}

Display *X11ExternalEditor::connection()
{
    if (!m_display)
        m_display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    return m_display;
}

std::optional<std::vector<std::string>>
X11ExternalEditor::commandFor(const DesktopEntry &entry, const std::filesystem::path &file,
                              std::string_view searchPath, const std::vector<std::string> &options)
{
    const std::optional<std::string> program = programOf(entry, searchPath);
    if (!program)
        return std::nullopt;
    std::error_code failed;
    const std::string path = std::filesystem::absolute(file, failed).string();
    std::vector<std::string> command;
    bool fileGiven = false;
    for (const std::string &word : entry.commandLine()) {
        if (isTargetFieldCode(word)) {
            // One file, even for the codes of lists.
            if (!fileGiven)
                command.push_back(path);
            fileGiven = true;
            continue;
        }
        std::string expanded;
        bool hadCode = false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%' || i + 1 == word.size()) {
                expanded.push_back(word[i]);
                continue;
            }
            hadCode = true;
            switch (word[++i]) {
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                expanded += path;
                fileGiven = true;
                break;
            case 'c':
                expanded += entry.name;
                break;
            case 'k':
                expanded += entry.path.string();
                break;
            case '%':
                expanded.push_back('%');
                break;
            default:
                // %i needs the icon, the others are deprecated: launchers leave them out.
                break;
            }
        }
        if (!expanded.empty() || !hadCode)
            command.push_back(std::move(expanded));
    }
    if (!fileGiven)
        command.push_back(path);
    command.front() = *program;
    command.insert(command.begin() + 1, options.begin(), options.end());
    return command;
}

std::optional<DesktopEntry> X11ExternalEditor::entry() const
{
    return DesktopEntries(m_applicationFolders).withID(m_desktopID);
}

bool X11ExternalEditor::isInstalled()
{
    const std::optional<DesktopEntry> found = entry();
    const char *searchPath = std::getenv("PATH");
    return found && programOf(*found, searchPath ? searchPath : kDefaultSearchPath);
}

bool X11ExternalEditor::showsWindow(int64_t processID)
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    return display && topmost(shownWindows(display),
                              [&](const ShownWindow &w) { return w.processID == processID; });
}

std::optional<int64_t> X11ExternalEditor::open(const std::filesystem::path &file,
                                               std::stop_token stop)
{
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return std::nullopt;
    const char *searchPath = std::getenv("PATH");
    const std::optional<std::vector<std::string>> command = commandFor(
        *found, file, searchPath ? searchPath : kDefaultSearchPath, m_ownInstanceOptions);
    if (!command)
        return std::nullopt;
    const std::filesystem::path folder = makeInstanceFolder();
    if (folder.empty())
        return std::nullopt;
    const std::optional<int64_t> processID = m_launch({*command, instanceEnvironment(folder)});
    if (!processID) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return std::nullopt;
    }
    // Taken at once, while the process is a child nobody has reaped: from then on the pidfd
    // names this process and no other that takes its id later.
    Instance instance{static_cast<int>(::syscall(SYS_pidfd_open, *processID, 0)), folder};
    if (instance.processFd >= 0)
        ::fcntl(instance.processFd, F_SETFD, FD_CLOEXEC);
    {
        MutexLock lock(m_mutex);
        m_instances[*processID] = instance;
    }

    // Started is not yet shown: the window is what the caller brings forward and types into.
    // A process that ends first handed the file to an editor of the person's, or failed.
    const auto deadline = deadlineAfter(kWindowWaitSeconds);
    bool shown = false;
    while (!(shown = showsWindow(*processID)) && std::chrono::steady_clock::now() < deadline &&
           !waitForEnd(*processID, instance.processFd, 0)) {
        try {
            sleepFor(kWindowPollSeconds, stop);
        } catch (const Cancelled &) {
            break;
        }
    }
    if (shown)
        return processID;
    close(*processID);
    return std::nullopt;
}

bool X11ExternalEditor::activate(int64_t processID)
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display || !m_instances.contains(processID))
        return false;
    const std::optional<ShownWindow> window = topmost(
        shownWindows(display), [&](const ShownWindow &w) { return w.processID == processID; });
    if (!window)
        return false;
    bringToFront(display, window->window);
    return becomesActive(display, window->window, kActivationWaitSeconds);
}

bool X11ExternalEditor::isInFront(int64_t processID)
{
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display)
        return false;
    const Window active = activeWindow(display);
    return active != 0 && windowProcessID(display, active) == processID;
}

void X11ExternalEditor::close(int64_t processID)
{
    std::optional<Instance> instance;
    {
        MutexLock lock(m_mutex);
        if (const auto found = m_instances.find(processID); found != m_instances.end()) {
            instance = found->second;
            m_instances.erase(found);
        }
    }
    if (instance)
        end(processID, *instance);
}

void X11ExternalEditor::end(int64_t processID, const Instance &instance)
{
    // Asked first, so it leaves as a person's close would; what it had unsaved is given up.
    signalProcess(processID, instance.processFd, SIGTERM);
    if (!waitForEnd(processID, instance.processFd, kCloseWaitSeconds)) {
        signalProcess(processID, instance.processFd, SIGKILL);
        waitForEnd(processID, instance.processFd, kCloseWaitSeconds);
    }
    if (instance.processFd >= 0)
        ::close(instance.processFd);
    std::error_code ignored;
    std::filesystem::remove_all(instance.folder, ignored);
}

std::optional<std::string> X11ExternalEditor::focusedText(int64_t processID)
{
    const AccessibleElementPtr application = m_accessibility->applicationElement(processID);
    if (!application)
        return std::nullopt;
    return focusedTextBelow(*application);
}

std::optional<std::string> X11ExternalEditor::focusedTextBelow(AccessibleElement &application)
{
    const auto childrenOf = [](AccessibleElement &element) {
        AccessibleValue children = element.attribute("AXChildren");
        if (auto *list = std::get_if<std::vector<AccessibleElementPtr>>(&children))
            return std::move(*list);
        return std::vector<AccessibleElementPtr>();
    };

    // Depth first, in the order a reader would go, the window that has the focus first.
    std::vector<AccessibleElementPtr> pending = childrenOf(application);
    AccessibleValue focusedWindow = application.attribute("AXFocusedWindow");
    if (auto *window = std::get_if<AccessibleElementPtr>(&focusedWindow); window && *window) {
        const auto listed =
            std::find_if(pending.begin(), pending.end(), [&](const AccessibleElementPtr &child) {
                return child && child->isSameElement(**window);
            });
        if (listed != pending.end())
            std::rotate(pending.begin(), listed, listed + 1);
        else
            pending.insert(pending.begin(), *window);
    }
    std::reverse(pending.begin(), pending.end());

    for (size_t read = 0; !pending.empty() && read < kMaxElements; ++read) {
        const AccessibleElementPtr element = std::move(pending.back());
        pending.pop_back();
        if (!element)
            continue;
        const AccessibleValue focused = element->attribute("AXFocused");
        if (const bool *isFocused = std::get_if<bool>(&focused); isFocused && *isFocused) {
            AccessibleValue value = element->attribute("AXValue");
            if (auto *text = std::get_if<std::string>(&value))
                return std::move(*text);
            return std::nullopt;
        }
        std::vector<AccessibleElementPtr> children = childrenOf(*element);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::nullopt;
}

} // namespace ondrix
