#pragma once
// The desktop's plain-text editor on an X11 desktop: found by its desktop entry, started with a
// file through the launcher it is given (the program of Exec=, found on PATH, with the options
// that make it an instance of its own and the file in place of the entry's field codes), in an
// environment that keeps its settings (GSettings in memory), history, caches and the copies it
// saves of unsaved text in a private folder of its own, made for each instance in the temporary
// folder and removed with it. Its windows are found by the process that owns them
// (_NET_WM_PID), brought to the front through the window manager (_NET_ACTIVE_WINDOW) or,
// without one that offers it, raised and given the focus directly; it is read back over the
// accessibility system (the text of the element of its application that is in the focused
// state) and ended through a pidfd taken when it starts, so a process id used again later is
// never signalled.
//
// Holds its own display connection, opened at the first call that needs it (and tried again at
// later calls while no display can be reached). Thread-safe: the connection's calls and the
// record of the instances are serialized on one lock; reading the desktop entries and the
// accessibility tree, and waiting for an instance to end, happen outside it. Instances still open
// when the object goes are closed.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/AccessibleElement.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ExternalEditor.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

struct _XDisplay;

namespace ondrix {

class X11ExternalEditor final : public ExternalEditor
{
public:
    // What a launcher starts: `command` (an absolute program path, then its arguments; no shell)
    // with `environment` ("NAME=value" each) set on top of this process's environment.
    struct Launch
    {
        std::vector<std::string> command;
        std::vector<std::string> environment;
    };
    // Starts a launch as a program of its own that outlives the call (in a session of its own,
    // reaped by whoever started it), and returns its process id; nullopt when it cannot be
    // started. Called from any thread.
    using Launcher = std::function<std::optional<int64_t>(const Launch &launch)>;

    // How long open() waits at most for the editor's window to show.
    static constexpr double kWindowWaitSeconds = 10;
    // How often it looks for it meanwhile.
    static constexpr double kWindowPollSeconds = 0.1;
    // How long activate() waits at most for the window to become the active one.
    static constexpr double kActivationWaitSeconds = 2;
    // How long close() waits for an instance to end once asked, and again once ended.
    static constexpr double kCloseWaitSeconds = 5;
    // The most elements read back while searching for the focused one.
    static constexpr size_t kMaxElements = 20000;

    // The editor of the desktop entry `desktopID` among the entries of `applicationFolders`
    // (read again at every call), started through `launch` with `ownInstanceOptions` (the
    // options that make it start an instance of its own instead of handing the file to an
    // editor already running; ExternalEditor::kDefaultOwnInstanceOption for Mousepad), read
    // through `accessibility` (neither may be null). `displayName` nullopt: $DISPLAY.
    X11ExternalEditor(std::string desktopID, std::vector<std::string> ownInstanceOptions,
                      Launcher launch, std::shared_ptr<Accessibility> accessibility,
                      std::vector<std::filesystem::path> applicationFolders =
                          DesktopEntries::applicationFolders(),
                      std::optional<std::string> displayName = std::nullopt);
    ~X11ExternalEditor() override;

    X11ExternalEditor(const X11ExternalEditor &) = delete;
    X11ExternalEditor &operator=(const X11ExternalEditor &) = delete;

    bool isInstalled() override;
    std::optional<int64_t> open(const std::filesystem::path &file,
                                std::stop_token stop = {}) override;
    bool activate(int64_t processID) override;
    bool isInFront(int64_t processID) override;
    std::optional<std::string> focusedText(int64_t processID) override;
    void close(int64_t processID) override;

    // The command that opens `file` with `entry`: the words of Exec= with %f, %F, %u and %U
    // replaced by the file's path (appended when none of them is there), %c by the entry's name,
    // %k by its path and %% by %, other field codes left out, and `options` right after the
    // program; the program, when it names no folder, found among the folders of `searchPath` (a
    // PATH value) as an executable file. nullopt for an entry that runs in a terminal, has no
    // Exec=, or names a program that is not there or is given by a relative path.
    static std::optional<std::vector<std::string>>
    commandFor(const DesktopEntry &entry, const std::filesystem::path &file,
               std::string_view searchPath, const std::vector<std::string> &options = {});

    // The text ("AXValue") of the first element in the focused state ("AXFocused") below
    // `application`, its focused window searched first; nullopt when none is found among the
    // first kMaxElements elements or its text cannot be read. Blocks on the accessibility bus.
    static std::optional<std::string> focusedTextBelow(AccessibleElement &application);

private:
    // An instance open() started: the pidfd that names its process (-1 where the kernel has
    // none), and its private folder.
    struct Instance
    {
        int processFd = -1;
        std::filesystem::path folder;
    };

    // The entry and the command that opens `file`, when installed.
    std::optional<DesktopEntry> entry() const;
    // The connection, opened when needed.
    _XDisplay *connection() ONDRIX_REQUIRES(m_mutex);
    // Whether `processID` shows a window of its own now.
    bool showsWindow(int64_t processID);
    // Ends `instance` (of `processID`) and removes its folder. Blocks up to twice
    // kCloseWaitSeconds.
    static void end(int64_t processID, const Instance &instance);

    const std::string m_desktopID;
    const std::vector<std::string> m_ownInstanceOptions;
    const Launcher m_launch;
    const std::shared_ptr<Accessibility> m_accessibility;
    const std::vector<std::filesystem::path> m_applicationFolders;
    const std::optional<std::string> m_displayName;
    Mutex m_mutex;
    _XDisplay *m_display ONDRIX_GUARDED_BY(m_mutex) = nullptr;
    std::map<int64_t, Instance> m_instances ONDRIX_GUARDED_BY(m_mutex);
};

} // namespace ondrix
