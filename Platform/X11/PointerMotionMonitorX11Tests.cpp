// The desktop-wide pointer-motion monitor against a real X server (xvfb-run, no window manager):
// the pointer moves by relative steps through xdotool (XTest), as a person's mouse moves it.

#include "Platform/X11/X11PointerMotionMonitor.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "Platform/X11/XlibConnection.h"
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace ondrix;

namespace {

void xdotool(const std::string &arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
}

// Counts the monitor's reports.
class Reports
{
public:
    PointerMotionMonitor::Handler handler()
    {
        return [this] {
            {
                std::lock_guard lock(m_mutex);
                ++m_count;
            }
            m_changed.notify_all();
        };
    }

    // Whether a report has come since the last call, waiting a generous time for one.
    bool arrived()
    {
        std::unique_lock lock(m_mutex);
        const bool any =
            m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_count > 0; });
        m_count = 0;
        return any;
    }

    int sofar()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Another program that holds the pointer grabbed, as a drag or an open menu does.
class PointerGrab
{
public:
    PointerGrab() : m_display(openOwnDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("no X display");
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                 &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        m_grabbed = XGrabPointer(m_display, m_window, False, PointerMotionMask, GrabModeAsync,
                                 GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
        XSync(m_display, False);
    }
    ~PointerGrab() { closeOwnDisplay(m_display); }

    bool grabbed() const { return m_grabbed; }

private:
    Display *m_display;
    Window m_window = 0;
    bool m_grabbed = false;
};

} // namespace

TEST(X11PointerMotionMonitor, ReportsMotionAlsoWhileAnotherProgramGrabsThePointer)
{
    Reports reports;
    X11PointerMotionMonitor monitor;
    ASSERT_TRUE(monitor.start(reports.handler()));
    EXPECT_FALSE(monitor.start(reports.handler()));

    xdotool("mousemove_relative 30 20");
    EXPECT_TRUE(reports.arrived());

    PointerGrab grab;
    ASSERT_TRUE(grab.grabbed());
    xdotool("mousemove_relative 40 30");
    EXPECT_TRUE(reports.arrived());
}

TEST(X11PointerMotionMonitor, ReportsNothingOnceStoppedOrPausedAndReportsAgainWhenBack)
{
    struct Case
    {
        const char *name;
        std::function<void(X11PointerMotionMonitor &)> silence;
        std::function<void(X11PointerMotionMonitor &, Reports &)> bringBack;
    };
    const Case cases[] = {
        {"stopped and started again", [](X11PointerMotionMonitor &monitor) { monitor.stop(); },
         [](X11PointerMotionMonitor &monitor, Reports &reports) {
             ASSERT_TRUE(monitor.start(reports.handler()));
         }},
        {"paused and resumed", [](X11PointerMotionMonitor &monitor) { monitor.setPaused(true); },
         [](X11PointerMotionMonitor &monitor, Reports &) { monitor.setPaused(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        X11PointerMotionMonitor monitor;
        ASSERT_TRUE(monitor.start(reports.handler()));
        c.silence(monitor);

        // A second monitor sees the motion, so the silenced one would have too.
        Reports probeReports;
        X11PointerMotionMonitor probe;
        ASSERT_TRUE(probe.start(probeReports.handler()));
        xdotool("mousemove_relative 30 20");
        EXPECT_TRUE(probeReports.arrived());
        EXPECT_EQ(reports.sofar(), 0);

        c.bringBack(monitor, reports);
        xdotool("mousemove_relative -- -30 -20");
        EXPECT_TRUE(reports.arrived());
    }
}

TEST(X11PointerMotionMonitor, StartedAgainAfterAStopWhilePausedItReportsAtOnce)
{
    Reports reports;
    X11PointerMotionMonitor monitor;
    ASSERT_TRUE(monitor.start(reports.handler()));
    monitor.setPaused(true);
    monitor.stop();
    ASSERT_TRUE(monitor.start(reports.handler()));
    xdotool("mousemove_relative 10 10");
    EXPECT_TRUE(reports.arrived());
}

TEST(X11PointerMotionMonitor, CannotStartWithoutADisplay)
{
    X11PointerMotionMonitor monitor(std::string(":4242"));
    EXPECT_FALSE(monitor.start([] {}));
}
