// The editor's windows on a real X server without a window manager (run under xvfb-run): found by
// the process that owns them, raised and given the focus directly. The desktop tests of the live
// check cover the road through a window manager.

#include "Platform/X11/X11ExternalEditor.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/TempDir.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace ondrix;

namespace {

// A client of the test's own that shows windows as applications do.
class Client final
{
public:
    Client()
    {
        for (int attempt = 0; attempt < 5 && !m_display; ++attempt)
            m_display = XOpenDisplay(nullptr);
        if (!m_display)
            throw std::runtime_error("no X display");
    }
    ~Client() { XCloseDisplay(m_display); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // A mapped window that says it belongs to `processID` and is of class `windowClass`.
    Window show(int64_t processID, const char *windowClass)
    {
        const Window window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0);
        const unsigned long pid = static_cast<unsigned long>(processID);
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_PID", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        std::string name = "pad", className = windowClass;
        XClassHint hint{name.data(), className.data()};
        XSetClassHint(m_display, window, &hint);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }

    Window focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display, &window, &revert);
        return window;
    }

    // The top-level window stacked highest.
    Window top()
    {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        const Window highest = count > 0 ? children[count - 1] : 0;
        if (children)
            XFree(children);
        return highest;
    }

private:
    Display *m_display = nullptr;
};

// An entry for the editor whose windows are of class "OndrixPad".
struct Entries
{
    Entries()
    {
        test::writeFile(dir / "applications" / "pad.desktop",
                        "[Desktop Entry]\nType=Application\nName=Pad\nExec=/bin/true %U\n"
                        "StartupWMClass=OndrixPad\n");
    }

    X11ExternalEditor editor(X11ExternalEditor::Launcher launch = {}) const
    {
        return X11ExternalEditor("pad.desktop", std::move(launch),
                                 std::make_shared<test::FakeAccessibility>(),
                                 {dir / "applications"});
    }

    test::TempDir dir;
};

} // namespace

TEST(X11ExternalEditorOnX, OpenReturnsOnceTheStartedEditorShowsItsWindow)
{
    const Entries entries;
    Client client;
    std::optional<Client> editorsOwn; // the started editor's connection, once it runs
    std::thread starting;
    std::vector<std::string> started;
    X11ExternalEditor editor = entries.editor([&](const std::vector<std::string> &command) {
        started = command;
        // The editor takes a moment before its window shows.
        starting = std::thread([&editorsOwn] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            editorsOwn.emplace();
            editorsOwn->show(::getpid(), "OndrixPad");
        });
        return std::optional<int64_t>(::getpid());
    });

    const std::optional<int64_t> opened = editor.open(entries.dir / "doc.txt");
    const bool shownAtReturn = client.top() != 0 && editor.activate(::getpid()) == ::getpid();
    starting.join();
    EXPECT_EQ(opened, ::getpid());
    EXPECT_TRUE(shownAtReturn);
    EXPECT_EQ(started, (std::vector<std::string>{"/bin/true", (entries.dir / "doc.txt").string()}));
}

TEST(X11ExternalEditorOnX, ActivatesTheWindowOfTheProcessElseTheEditorsNewest)
{
    const Entries entries;
    Client client;
    const int64_t own = ::getpid();
    const Window editorWindow = client.show(own, "OndrixPad");
    const Window otherWindow = client.show(1, "Other"); // above the editor's

    struct Case
    {
        const char *name;
        int64_t processID;
        Window focused;
        std::optional<int64_t> owner;
    };
    const Case cases[] = {
        {"the process's own window", own, editorWindow, own},
        {"another process's window", 1, otherWindow, 1},
        // The process started handed its file to the editor that ran already, and ended.
        {"a process without windows: the editor's", 999999, editorWindow, own},
    };
    X11ExternalEditor editor = entries.editor();
    for (const Case &c : cases) {
        EXPECT_EQ(editor.activate(c.processID), c.owner) << c.name;
        EXPECT_EQ(client.focus(), c.focused) << c.name;
        EXPECT_EQ(client.top(), c.focused) << c.name;
    }

    // An editor of another class shows no window here.
    test::writeFile(entries.dir / "applications" / "pad.desktop",
                    "[Desktop Entry]\nType=Application\nName=Pad\nExec=/bin/true %U\n"
                    "StartupWMClass=ElsewherePad\n");
    EXPECT_EQ(editor.activate(999999), std::nullopt);
    EXPECT_EQ(client.focus(), editorWindow);
}
