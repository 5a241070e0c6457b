// The mover of our floating windows on a private desktop (Xvfb, openbox): an override-redirect
// window of the test's own is moved, and the test looks at it from a connection of its own, as
// the companion's panel is moved while other windows open above it.

#include "Platform/X11/X11FloatingWindowMover.h"

#include <xcb/xcb.h>

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

// A toolkit's connection of its own, with a window it made and watches as a toolkit does.
class Toolkit
{
public:
    static constexpr std::uint32_t kSelected =
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

    Toolkit() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~Toolkit() { xcb_disconnect(m_connection); }

    Toolkit(const Toolkit &) = delete;
    Toolkit &operator=(const Toolkit &) = delete;

    xcb_connection_t *connection() const { return m_connection; }

    // A mapped override-redirect window of 120 x 80 at (x, y).
    xcb_window_t window(int x, int y)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {1, kSelected}; // override-redirect, event mask
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, std::int16_t(x),
                          std::int16_t(y), 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_connection, window);
        heardMoves();
        return window;
    }

    // The moves the toolkit was told of since the last call, as (x, y, width, height).
    std::vector<std::vector<int>> heardMoves()
    {
        // A round trip: what the server sent before its answer is here.
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        std::vector<std::vector<int>> moves;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                const auto *notice = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                moves.push_back({notice->x, notice->y, notice->width, notice->height});
            }
            std::free(event);
        }
        return moves;
    }

    std::uint32_t selected(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const std::uint32_t mask = attributes ? attributes->your_event_mask : 0;
        std::free(attributes);
        return mask;
    }

private:
    xcb_connection_t *m_connection;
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

TEST(X11FloatingWindowMover, KeepsMovesFromTheToolkitAndTellsItWhereTheWindowIsWhenItHearsAgain)
{
    Desktop desktop;
    Toolkit toolkit;
    const xcb_window_t window = toolkit.window(10, 10);
    X11FloatingWindowMover mover(std::nullopt, toolkit.connection());

    ASSERT_TRUE(mover.setToolkitHears(window, false));
    for (const auto &[x, y] : {std::pair(100, 100), std::pair(200, 150), std::pair(300, 210)})
        ASSERT_TRUE(mover.moveAbove(window, x, y));
    ASSERT_TRUE(
        desktop.eventually([&] { return desktop.position(window) == std::pair(300, 210); }));
    EXPECT_TRUE(toolkit.heardMoves().empty());

    // Once, where the window is; what the toolkit watches is what it was, and it hears moves again.
    ASSERT_TRUE(mover.setToolkitHears(window, true));
    EXPECT_EQ(toolkit.heardMoves(), (std::vector<std::vector<int>>{{300, 210, 120, 80}}));
    EXPECT_EQ(toolkit.selected(window), Toolkit::kSelected);
    ASSERT_TRUE(mover.moveAbove(window, 400, 300));
    ASSERT_TRUE(
        desktop.eventually([&] { return desktop.position(window) == std::pair(400, 300); }));
    EXPECT_EQ(toolkit.heardMoves(), (std::vector<std::vector<int>>{{400, 300, 120, 80}}));

    // One window at a time: keeping a second from the toolkit lets the first be heard again.
    const xcb_window_t second = toolkit.window(50, 50);
    ASSERT_TRUE(mover.setToolkitHears(window, false));
    ASSERT_TRUE(mover.setToolkitHears(second, false));
    EXPECT_EQ(toolkit.heardMoves(), (std::vector<std::vector<int>>{{400, 300, 120, 80}}));
    EXPECT_EQ(toolkit.selected(window), Toolkit::kSelected);
    ASSERT_TRUE(mover.setToolkitHears(second, true));
    EXPECT_EQ(toolkit.heardMoves(), (std::vector<std::vector<int>>{{50, 50, 120, 80}}));

    // Without the toolkit's connection its moves cannot be kept from it.
    X11FloatingWindowMover alone;
    EXPECT_FALSE(alone.setToolkitHears(window, false));
    EXPECT_EQ(toolkit.selected(window), Toolkit::kSelected);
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
    EXPECT_FALSE(mover.setToolkitHears(1, false));
    EXPECT_EQ(mover.pointer(), std::nullopt);
}
