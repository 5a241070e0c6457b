// The editor's instances on a real X server without a window manager (run under xvfb-run): their
// windows found by the process that started them, raised and given the focus directly, and no
// other window ever; the instances ended by their process. The desktop tests of the live check
// cover the road through a window manager.

#include "Platform/X11/X11ExternalEditor.h"
#include "tests/support/FakeAccessibility.h"
#include "tests/support/TempDir.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace ondrix;

namespace {

// A client of the test's own that shows windows as applications do.
class Client final
{
public:
    // A mapped window that says it belongs to `processID` and is of class `windowClass`.
    Window show(int64_t processID, const char *windowClass)
    {
        Display *display = m_display.get();
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        const unsigned long pid = static_cast<unsigned long>(processID);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
        std::string name = "pad", className = windowClass;
        XClassHint hint{name.data(), className.data()};
        XSetClassHint(display, window, &hint);
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    Window focus()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus(m_display.get(), &window, &revert);
        return window;
    }

    // The top-level window stacked highest.
    Window top()
    {
        Display *display = m_display.get();
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        const Window highest = count > 0 ? children[count - 1] : 0;
        if (children)
            XFree(children);
        return highest;
    }

private:
    test::OwnDisplay m_display;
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

    X11ExternalEditor editor(X11ExternalEditor::Launcher launch) const
    {
        return X11ExternalEditor("pad.desktop", {"--own"}, std::move(launch),
                                 std::make_shared<test::FakeAccessibility>(),
                                 {dir / "applications"});
    }

    test::TempDir dir;
};

// Stands in for the editor's process: `program` started as a child of the test, which the test
// reaps once it has ended.
struct Child
{
    explicit Child(const char *program, const char *argument = nullptr)
    {
        char *const arguments[] = {const_cast<char *>(program), const_cast<char *>(argument),
                                   nullptr};
        EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, arguments, environ), 0);
    }
    ~Child()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Whether it ended (by itself or ended by the editor), reaped now if so.
    bool ended()
    {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid || errno == ECHILD;
    }
    pid_t pid = -1;
};

} // namespace

TEST(X11ExternalEditorOnX, OpenReturnsOnceItsOwnProcessShowsItsWindowAndCloseEndsIt)
{
    const Entries entries;
    const test::TempDir temporary;
    const test::ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    Client client;
    std::optional<Client> editorsOwn; // the started editor's connection, once it runs
    std::thread starting;
    std::optional<X11ExternalEditor::Launch> started;
    Child child("/bin/sleep", "60");
    X11ExternalEditor editor = entries.editor([&](const X11ExternalEditor::Launch &launch) {
        started = launch;
        // The editor takes a moment before its window shows.
        starting = std::thread([&editorsOwn, pid = child.pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            editorsOwn.emplace();
            editorsOwn->show(pid, "OndrixPad");
        });
        return std::optional<int64_t>(child.pid);
    });

    const std::optional<int64_t> opened = editor.open(entries.dir / "doc.txt");
    const bool shownAtReturn = client.top() != 0;
    starting.join();
    EXPECT_EQ(opened, child.pid);
    EXPECT_TRUE(shownAtReturn);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->command,
              (std::vector<std::string>{"/bin/true", "--own", (entries.dir / "doc.txt").string()}));
    ASSERT_EQ(test::entryNames(temporary.path()).size(), 1u);

    // Closed by its own process: it ends, and its private folder goes.
    editor.close(child.pid);
    EXPECT_TRUE(child.ended());
    EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
}

TEST(X11ExternalEditorOnX, AProcessThatHandsTheFileOnAndEndsWithoutAWindowIsNoInstance)
{
    // Another editor's window is up, as when the person's editor runs and took the file over.
    const Entries entries;
    const test::TempDir temporary;
    const test::ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    Client client;
    const Window persons = client.show(1, "OndrixPad");
    Child child("/bin/true");
    X11ExternalEditor editor = entries.editor(
        [&](const X11ExternalEditor::Launch &) { return std::optional<int64_t>(child.pid); });

    EXPECT_EQ(editor.open(entries.dir / "doc.txt"), std::nullopt);
    EXPECT_FALSE(editor.activate(child.pid));
    EXPECT_FALSE(editor.activate(1));
    EXPECT_NE(client.focus(), persons);
    EXPECT_EQ(test::entryNames(temporary.path()), std::vector<std::string>{});
}

TEST(X11ExternalEditorOnX, ActivatesOnlyTheWindowOfItsOwnInstance)
{
    const Entries entries;
    Client client;
    Child child("/bin/sleep", "60");
    const Window own = client.show(child.pid, "OndrixPad");
    client.show(1, "OndrixPad"); // above the instance's, of the editor's class
    X11ExternalEditor editor = entries.editor(
        [&](const X11ExternalEditor::Launch &) { return std::optional<int64_t>(child.pid); });
    ASSERT_EQ(editor.open(entries.dir / "doc.txt"), child.pid);

    struct Case
    {
        const char *name;
        int64_t processID;
        bool activated;
        Window focused;
    };
    const Case cases[] = {
        {"the instance's own window", child.pid, true, own},
        {"a window of a process it did not start", 1, false, own},
        {"a process without windows", 999999, false, own},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor.activate(c.processID), c.activated);
        EXPECT_EQ(client.focus(), c.focused);
        EXPECT_EQ(client.top(), c.focused);
        EXPECT_EQ(editor.isInFront(child.pid), c.focused == own);
    }
    EXPECT_FALSE(editor.isInFront(1));
    editor.close(child.pid);
    EXPECT_TRUE(child.ended());
}
