// The compositor check against a real X server (run under xvfb-run, which has no compositing
// manager): the test itself takes and gives up the compositing manager selection.

#include "Platform/X11/X11CompositorMonitor.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

using namespace ondrix;

namespace {

// What the monitor's thread reported, in order.
class Reports
{
public:
    void add(bool compositing)
    {
        {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(compositing);
        }
        m_changed.notify_all();
    }

    // The next report; nullopt when none comes within a generous time.
    std::optional<bool> next()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_reports.empty(); }))
            return std::nullopt;
        const bool value = m_reports.front();
        m_reports.pop_front();
        return value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<bool> m_reports;
};

// A client that can claim the compositing manager selection of screen 0 the way a compositor
// does: with a window of its own.
struct PretendCompositor
{
    PretendCompositor()
    {
        for (int attempt = 0; attempt < 5 && !display; ++attempt)
            display = XOpenDisplay(nullptr);
        if (!display)
            throw std::runtime_error("no X display");
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        selection = XInternAtom(display, name.c_str(), False);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~PretendCompositor()
    {
        if (display)
            XCloseDisplay(display);
    }

    void claim()
    {
        XSetSelectionOwner(display, selection, window, CurrentTime);
        XSync(display, False);
    }

    Display *display = nullptr;
    Atom selection = 0;
    Window window = 0;
};

} // namespace

TEST(X11CompositorMonitor, FollowsTheCompositingManagerSelectionHoweverItsOwnerGoes)
{
    X11CompositorMonitor monitor;
    Reports reports;
    monitor.observe([&](bool compositing) { reports.add(compositing); });
    EXPECT_FALSE(monitor.isCompositing());

    // The owner's window is destroyed.
    {
        PretendCompositor compositor;
        compositor.claim();
        EXPECT_EQ(reports.next(), std::optional<bool>(true));
        EXPECT_TRUE(monitor.isCompositing());
        XDestroyWindow(compositor.display, compositor.window);
        XSync(compositor.display, False);
        EXPECT_EQ(reports.next(), std::optional<bool>(false));
        EXPECT_FALSE(monitor.isCompositing());
    }

    // The owner's client goes away with its window.
    {
        PretendCompositor compositor;
        compositor.claim();
        EXPECT_EQ(reports.next(), std::optional<bool>(true));
    }
    EXPECT_EQ(reports.next(), std::optional<bool>(false));
    EXPECT_FALSE(monitor.isCompositing());
}

TEST(X11CompositorMonitor, SeesACompositorThatRanBeforeIt)
{
    PretendCompositor compositor;
    compositor.claim();
    X11CompositorMonitor monitor;
    EXPECT_TRUE(monitor.isCompositing());
}

TEST(X11CompositorMonitor, WithoutADisplayThereIsNothingToMend)
{
    X11CompositorMonitor monitor(std::string(":4711"));
    EXPECT_TRUE(monitor.isCompositing());
}
