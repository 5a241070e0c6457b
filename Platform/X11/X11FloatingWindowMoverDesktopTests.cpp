// The mover of our floating windows on a private desktop (Xvfb, openbox): an override-redirect
// window of the test's own is moved, and the test looks at it from a connection of its own, as
// the companion's panel is moved while other windows open above it.

#include "Platform/X11/X11FloatingWindowMover.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace ondrix;

namespace {

class Desktop
{
public:
    Display *display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    // A mapped window at (x, y), outside the window manager or held by it.
    Window window(int x, int y, bool overrideRedirect)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect ? True : False;
        const Window window =
            XCreateWindow(m_display, root(), x, y, 120, 80, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(m_display, window);
        XSync(m_display, False);
        return window;
    }

    // The child of the root that holds `window` (a managed window's frame), or 0.
    Window topLevel(Window window) const
    {
        for (int depth = 0; depth < 16 && window; ++depth) {
            Window rootReturn = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, window, &rootReturn, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (parent == rootReturn)
                return window;
            window = parent;
        }
        return 0;
    }

    // Where the top-level holding `window` is among the root's children, bottom first.
    int stackingIndex(Window window) const
    {
        const Window top = topLevel(window);
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        int index = -1;
        if (top && XQueryTree(m_display, root(), &rootReturn, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                if (children[i] == top)
                    index = int(i);
            }
            XFree(children);
        }
        return index;
    }

    std::optional<std::pair<int, int>> position(Window window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes))
            return std::nullopt;
        return std::pair(attributes.x, attributes.y);
    }

    // Whether `condition` holds within a few seconds; the mover's requests are not waited for.
    template <typename Condition> bool eventually(Condition condition) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            XSync(m_display, False);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The _NET_FRAME_EXTENTS of `window`, empty when it has none.
    std::vector<long> frameExtents(Window window) const
    {
        const Atom extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char *data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(m_display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &left, &data) == Success &&
            data) {
            if (type == XA_CARDINAL && format == 32) {
                const auto *longs = reinterpret_cast<const long *>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
    }

private:
    test::OwnDisplay m_connection;
    Display *const m_display = m_connection.get();
};

} // namespace

TEST(X11FloatingWindowMover, MovesTheWindowWhereAskedAboveWindowsOpenedSince)
{
    Desktop desktop;
    const Window floating = desktop.window(10, 10, true);
    X11FloatingWindowMover mover;

    EXPECT_TRUE(desktop.frameExtents(floating).empty());
    ASSERT_TRUE(mover.declareFrameless(floating));
    EXPECT_TRUE(desktop.eventually([&] {
        return desktop.frameExtents(floating) == std::vector<long>{0, 0, 0, 0};
    }));

    // Opened since: one outside the window manager, which starts above, and one it frames
    // (wherever the window manager stacks it).
    const Window other = desktop.window(300, 200, true);
    const Window managed = desktop.window(250, 150, false);
    ASSERT_GT(desktop.stackingIndex(other), desktop.stackingIndex(floating));
    ASSERT_TRUE(desktop.eventually([&] { return desktop.stackingIndex(managed) >= 0; }));

    ASSERT_TRUE(mover.moveAbove(floating, 320, 210));
    EXPECT_TRUE(desktop.eventually([&] {
        return desktop.position(floating) == std::pair(320, 210) &&
               desktop.stackingIndex(floating) > desktop.stackingIndex(other) &&
               desktop.stackingIndex(floating) > desktop.stackingIndex(managed);
    }));

    // A window that went is no fault of the next move's.
    const Window gone = desktop.window(0, 0, true);
    XDestroyWindow(desktop.display(), gone);
    XSync(desktop.display(), False);
    EXPECT_TRUE(mover.moveAbove(gone, 5, 5));
    ASSERT_TRUE(mover.moveAbove(floating, 640, 480));
    EXPECT_TRUE(
        desktop.eventually([&] { return desktop.position(floating) == std::pair(640, 480); }));
}

TEST(X11FloatingWindowMover, ReadsThePointerWhereItIs)
{
    Desktop desktop;
    X11FloatingWindowMover mover;
    for (const auto &[x, y] : {std::pair(100, 200), std::pair(1500, 900)}) {
        XWarpPointer(desktop.display(), 0, desktop.root(), 0, 0, 0, 0, x, y);
        XSync(desktop.display(), False);
        EXPECT_EQ(mover.pointer(), std::pair(x, y));
    }
}

TEST(X11FloatingWindowMover, WithoutADisplayNothingIsSent)
{
    X11FloatingWindowMover mover(std::string(":4242"));
    EXPECT_FALSE(mover.declareFrameless(1));
    EXPECT_FALSE(mover.moveAbove(1, 0, 0));
    EXPECT_EQ(mover.pointer(), std::nullopt);
}
