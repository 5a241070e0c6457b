#pragma once
// The desktop's plain-text editor on an X11 desktop: found by its desktop entry, started with a
// file through the launcher it is given (the program of Exec=, found on PATH, with the file in
// place of the entry's field codes), its windows found by the process that owns them
// (_NET_WM_PID), brought to the front through the window manager (_NET_ACTIVE_WINDOW) or, without
// one that offers it, raised and given the focus directly, and read back over the accessibility
// system: the text of the element of its application that is in the focused state.
//
// Holds its own display connection, opened at the first call that needs it (and tried again at
// later calls while no display can be reached). Thread-safe: the connection's calls are
// serialized on one lock; reading the desktop entries and the accessibility tree happens outside
// it.

#include "OndrixCore/Foundation/Mutex.h"
#include "Platform/AccessibleElement.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ExternalEditor.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct _XDisplay;

namespace ondrix {

class X11ExternalEditor final : public ExternalEditor
{
public:
    // Starts `command` (an absolute program path, then its arguments; no shell) as a program of
    // its own that outlives the call, and returns its process id; nullopt when it cannot be
    // started. Called from any thread.
    using Launcher = std::function<std::optional<int64_t>(const std::vector<std::string> &command)>;

    // How long open() waits at most for the editor's window to show.
    static constexpr double kWindowWaitSeconds = 10;
    // How often it looks for it meanwhile.
    static constexpr double kWindowPollSeconds = 0.1;
    // The most elements read back while searching for the focused one.
    static constexpr size_t kMaxElements = 20000;

    // The editor of the desktop entry `desktopID` among the entries of `applicationFolders`
    // (read again at every call), started through `launch`, read through `accessibility`
    // (neither may be null). `displayName` nullopt: $DISPLAY.
    X11ExternalEditor(std::string desktopID, Launcher launch,
                      std::shared_ptr<Accessibility> accessibility,
                      std::vector<std::filesystem::path> applicationFolders =
                          DesktopEntries::applicationFolders(),
                      std::optional<std::string> displayName = std::nullopt);
    ~X11ExternalEditor() override;

    X11ExternalEditor(const X11ExternalEditor &) = delete;
    X11ExternalEditor &operator=(const X11ExternalEditor &) = delete;

    bool isInstalled() override;
    std::optional<int64_t> open(const std::filesystem::path &file,
                                std::stop_token stop = {}) override;
    std::optional<int64_t> activate(int64_t processID) override;
    std::optional<std::string> focusedText(int64_t processID) override;

    // The command that opens `file` with `entry`: the words of Exec= with %f, %F, %u and %U
    // replaced by the file's path (appended when none of them is there), %c by the entry's name,
    // %k by its path and %% by %, other field codes left out; the program, when it names no
    // folder, found among the folders of `searchPath` (a PATH value) as an executable file.
    // nullopt for an entry that runs in a terminal, has no Exec=, or names a program that is not
    // there or is given by a relative path.
    static std::optional<std::vector<std::string>> commandFor(const DesktopEntry &entry,
                                                              const std::filesystem::path &file,
                                                              std::string_view searchPath);

    // The text ("AXValue") of the first element in the focused state ("AXFocused") below
    // `application`, its focused window searched first; nullopt when none is found among the
    // first kMaxElements elements or its text cannot be read. Blocks on the accessibility bus.
    static std::optional<std::string> focusedTextBelow(AccessibleElement &application);

private:
    // The entry and the command that opens `file`, when installed.
    std::optional<DesktopEntry> entry() const;
    // The connection, opened when needed.
    _XDisplay *connection() ONDRIX_REQUIRES(m_mutex);
    // Whether `processID` shows a window now, or has ended and the editor shows one; the
    // classes of the editor's windows are those `entry` names.
    bool showsWindow(int64_t processID, const DesktopEntry &entry);

    const std::string m_desktopID;
    const Launcher m_launch;
    const std::shared_ptr<Accessibility> m_accessibility;
    const std::vector<std::filesystem::path> m_applicationFolders;
    const std::optional<std::string> m_displayName;
    Mutex m_mutex;
    _XDisplay *m_display ONDRIX_GUARDED_BY(m_mutex) = nullptr;
};

} // namespace ondrix
