#include "Platform/X11/X11ExternalEditor.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/Text.h"
#include "Platform/X11/X11WindowProperties.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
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
    std::string windowClass;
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
        windows.push_back(ShownWindow{candidate, windowProcessID(display, candidate),
                                      windowClass(display, candidate)});
    }
    return windows;
}

// Whether a window of class `windowClass` belongs to the editor of `entry`: the class its entry
// announces, or its id, the last part of a reverse-domain id, or its program's name.
bool isEditorClass(const DesktopEntry &entry, std::string_view windowClass)
{
    if (windowClass.empty())
        return false;
    const std::string wanted = lowercased(windowClass);
    std::vector<std::string> names = {entry.startupWMClass, entry.shortID()};
    const std::string id = entry.shortID();
    names.push_back(id.substr(id.rfind('.') + 1));
    if (const std::vector<std::string> words = entry.commandLine(); !words.empty())
        names.push_back(std::filesystem::path(words.front()).filename().string());
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) {
        return !name.empty() && lowercased(name) == wanted;
    });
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

X11ExternalEditor::X11ExternalEditor(std::string desktopID, Launcher launch,
                                     std::shared_ptr<Accessibility> accessibility,
                                     std::vector<std::filesystem::path> applicationFolders,
                                     std::optional<std::string> displayName)
    : m_desktopID(std::move(desktopID)), m_launch(std::move(launch)),
      m_accessibility(std::move(accessibility)),
      m_applicationFolders(std::move(applicationFolders)), m_displayName(std::move(displayName))
{}

X11ExternalEditor::~X11ExternalEditor()
{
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
                              std::string_view searchPath)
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

bool X11ExternalEditor::showsWindow(int64_t processID, const DesktopEntry &entry)
{
    std::vector<ShownWindow> windows;
    {
        MutexLock lock(m_mutex);
        if (Display *display = connection())
            windows = shownWindows(display);
    }
    if (topmost(windows, [&](const ShownWindow &w) { return w.processID == processID; }))
        return true;
    // An editor that runs already takes the file over, and the process started ends.
    return processEnded(processID) && topmost(windows, [&](const ShownWindow &w) {
               return isEditorClass(entry, w.windowClass);
           });
}

std::optional<int64_t> X11ExternalEditor::open(const std::filesystem::path &file,
                                               std::stop_token stop)
{
    const std::optional<DesktopEntry> found = entry();
    if (!found)
        return std::nullopt;
    const char *searchPath = std::getenv("PATH");
    const std::optional<std::vector<std::string>> command =
        commandFor(*found, file, searchPath ? searchPath : kDefaultSearchPath);
    if (!command)
        return std::nullopt;
    const std::optional<int64_t> processID = m_launch(*command);
    if (!processID)
        return std::nullopt;

    // Started is not yet shown: the window is what the caller brings forward and types into.
    const auto deadline = deadlineAfter(kWindowWaitSeconds);
    while (!showsWindow(*processID, *found) && std::chrono::steady_clock::now() < deadline) {
        try {
            sleepFor(kWindowPollSeconds, stop);
        } catch (const Cancelled &) {
            break;
        }
    }
    return processID;
}

std::optional<int64_t> X11ExternalEditor::activate(int64_t processID)
{
    const std::optional<DesktopEntry> found = entry();
    MutexLock lock(m_mutex);
    Display *display = connection();
    if (!display)
        return std::nullopt;
    const std::vector<ShownWindow> windows = shownWindows(display);
    std::optional<ShownWindow> window =
        topmost(windows, [&](const ShownWindow &w) { return w.processID == processID; });
    if (!window && found)
        window = topmost(
            windows, [&](const ShownWindow &w) { return isEditorClass(*found, w.windowClass); });
    if (!window)
        return std::nullopt;
    bringToFront(display, window->window);
    return window->processID.value_or(processID);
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
