// The desktop-wide key monitor against a real X server (xvfb-run, no window manager): keys come
// from xdotool through XTest as a person's would, while a window of the test's own has the focus.

#include "Platform/X11/X11RawKeyMonitor.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "Platform/X11/XlibConnection.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

void xdotool(const std::string &arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
}

// The key codes a monitor reported, in order.
class Keys
{
public:
    KeyPressMonitor::Handler handler()
    {
        return [this](uint16_t keyCode) {
            {
                std::lock_guard lock(m_mutex);
                m_keys.push_back(keyCode);
            }
            m_changed.notify_all();
        };
    }

    // Every key so far, once `keyCode` has come (or after a generous time, for the
    // expectations).
    std::vector<uint16_t> until(uint16_t keyCode)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return !m_keys.empty() && m_keys.back() == keyCode; });
        return std::exchange(m_keys, {});
    }

    std::vector<uint16_t> sofar()
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint16_t> m_keys;
};

constexpr uint16_t kEscape = 53;
constexpr uint16_t kA = 0;

// A window of another program that has the keyboard focus and records the keys it gets.
class FocusedWindow
{
public:
    FocusedWindow() : m_display(openOwnDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("no X display");
        XSetWindowAttributes attributes{};
        attributes.event_mask = KeyPressMask | StructureNotifyMask;
        m_window =
            XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
        XMapWindow(m_display, m_window);
        XEvent event;
        XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
        while (event.type != MapNotify)
            XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~FocusedWindow() { closeOwnDisplay(m_display); }

    // Whether a press of `keysym` reaches the window within a generous time.
    bool receives(KeySym keysym)
    {
        const unsigned keycode = XKeysymToKeycode(m_display, keysym);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == KeyPress && event.xkey.keycode == keycode)
                    return true;
            }
            pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
            if (poll(&descriptor, 1, 10'000) <= 0)
                return false;
        }
    }

private:
    Display *m_display;
    Window m_window = 0;
};

} // namespace

TEST(X11RawKeyMonitor, SeesEscapeWhileAnotherWindowHasTheFocusAndLeavesItTheKey)
{
    FocusedWindow window;
    Keys keys;
    X11RawKeyMonitor monitor;
    ASSERT_TRUE(monitor.start(keys.handler()));
    EXPECT_FALSE(monitor.start(keys.handler()));

    xdotool("key Escape");
    xdotool("key a");
    EXPECT_EQ(keys.until(kA), (std::vector<uint16_t>{kEscape, kA}));
    EXPECT_TRUE(window.receives(XK_Escape));

    // The key, not the character: Shift+Escape is Escape.
    xdotool("key shift+Escape shift+a");
    EXPECT_EQ(keys.until(kA), (std::vector<uint16_t>{56, kEscape, 56, kA}));
}

TEST(X11RawKeyMonitor, HandlesNothingOnceStoppedAndCanStartAgain)
{
    Keys stoppedKeys;
    X11RawKeyMonitor stopped;
    ASSERT_TRUE(stopped.start(stoppedKeys.handler()));
    stopped.stop();

    // A second monitor sees the press, so the stopped one would have too.
    Keys probeKeys;
    X11RawKeyMonitor probe;
    ASSERT_TRUE(probe.start(probeKeys.handler()));
    xdotool("key Escape");
    EXPECT_EQ(probeKeys.until(kEscape), std::vector<uint16_t>{kEscape});
    EXPECT_TRUE(stoppedKeys.sofar().empty());

    ASSERT_TRUE(stopped.start(stoppedKeys.handler()));
    xdotool("key Escape");
    EXPECT_EQ(stoppedKeys.until(kEscape), std::vector<uint16_t>{kEscape});
}

TEST(X11RawKeyMonitor, CannotStartWithoutADisplay)
{
    X11RawKeyMonitor monitor(std::string(":4242"));
    EXPECT_FALSE(monitor.start([](uint16_t) {}));
}
