// Global shortcuts against a real X server (xvfb-run, no window manager): key presses come from
// xdotool through XTest as a person's would, and a second client of the test's own takes
// combinations first, as another program would.

#include "Platform/X11/X11HotkeyGrabber.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "Platform/X11/XlibConnection.h"
#include "tests/support/OwnDisplay.h"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

void xdotool(const std::string &arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
}

// The ids the grabber reported, in order.
class Presses
{
public:
    void add(uint32_t id)
    {
        {
            std::lock_guard lock(m_mutex);
            m_ids.push_back(id);
        }
        m_changed.notify_all();
    }

    // Every id so far, once `id` has come (or after a generous time, for the expectations).
    std::vector<uint32_t> until(uint32_t id)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return !m_ids.empty() && m_ids.back() == id; });
        return std::exchange(m_ids, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_ids;
};

constexpr HotkeySpec kOptionSpace{49, HotkeySpec::kOption};
constexpr HotkeySpec kControlOptionSpace{49, HotkeySpec::kControl | HotkeySpec::kOption};

// Another program on the same desktop, grabbing keys on the root window.
class OtherClient
{
public:
    unsigned spaceKey() const { return XKeysymToKeycode(m_display, XK_space); }
    unsigned numLock() const { return XkbKeysymToModifiers(m_display, XK_Num_Lock); }

    // Whether the server let it grab Space with `modifiers`.
    bool grabSpace(unsigned modifiers)
    {
        XRequestCheck check(m_display);
        XGrabKey(m_display, int(spaceKey()), modifiers, DefaultRootWindow(m_display), False,
                 GrabModeAsync, GrabModeAsync);
        return check.sync() == 0;
    }

    void ungrabSpace(unsigned modifiers)
    {
        XUngrabKey(m_display, int(spaceKey()), modifiers, DefaultRootWindow(m_display));
        XSync(m_display, False);
    }

private:
    test::OwnDisplay m_connection;
    Display *const m_display = m_connection.get();
};

class X11HotkeyGrabberTest : public ::testing::Test
{
protected:
    X11HotkeyGrabberTest()
    {
        grabber.setPressHandler([this](uint32_t id) { presses.add(id); });
    }

    Presses presses;
    X11HotkeyGrabber grabber;
};

} // namespace

TEST_F(X11HotkeyGrabberTest, FiresOncePerPressWhateverTheLocksAndHowLongTheKeyIsHeld)
{
    ASSERT_TRUE(grabber.grab(7, kOptionSpace));
    // A second shortcut pressed after each case: once it has come, so has everything before it.
    ASSERT_TRUE(grabber.grab(8, kControlOptionSpace));

    struct Case
    {
        const char *name;
        std::vector<std::string> presses;
    };
    const Case cases[] = {
        {"plain", {"key alt+space"}},
        {"Num Lock on", {"key Num_Lock", "key alt+space", "key Num_Lock"}},
        {"Caps Lock on", {"key Caps_Lock", "key alt+space", "key Caps_Lock"}},
        {"both locks on", {"key Num_Lock Caps_Lock", "key alt+space", "key Num_Lock Caps_Lock"}},
        // Held long enough for dozens of the server's repeats at the rate set below.
        {"held", {"keydown alt+space sleep 0.5 keyup space alt"}},
    };
    // Repeats after 20 ms, 100 a second; the default again at the end.
    ASSERT_EQ(std::system("xset r rate 20 100"), 0);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (const std::string &press : testCase.presses)
            xdotool(press);
        xdotool("key ctrl+alt+space");
        EXPECT_EQ(presses.until(8), (std::vector<uint32_t>{7, 8}));
    }
    EXPECT_EQ(std::system("xset r rate"), 0);
}

TEST_F(X11HotkeyGrabberTest, MapsTheMacModifiersAndKeysToTheDesktopsAndNothingElseFires)
{
    struct Case
    {
        HotkeySpec spec;
        const char *keys;
    };
    const Case cases[] = {
        {{49, HotkeySpec::kCommand}, "super+space"},
        {{0, HotkeySpec::kControl | HotkeySpec::kShift}, "ctrl+shift+a"},
        {{96, 0}, "F5"},
        {{53,
          HotkeySpec::kCommand | HotkeySpec::kOption | HotkeySpec::kControl | HotkeySpec::kShift},
         "super+alt+ctrl+shift+Escape"},
    };
    for (uint32_t id = 0; id < std::size(cases); ++id)
        ASSERT_TRUE(grabber.grab(id + 1, cases[id].spec)) << cases[id].keys;
    for (uint32_t id = 0; id < std::size(cases); ++id) {
        SCOPED_TRACE(cases[id].keys);
        // Near misses first: another modifier, or one missing.
        xdotool("key alt+space ctrl+a shift+F5 super+alt+ctrl+Escape");
        xdotool(std::string("key ") + cases[id].keys);
        EXPECT_EQ(presses.until(id + 1), std::vector<uint32_t>{id + 1});
    }
}

TEST_F(X11HotkeyGrabberTest, ARefusedGrabKeepsNothingOfTheCombination)
{
    OtherClient other;
    const unsigned numLock = other.numLock();
    ASSERT_NE(numLock, 0u);
    // The other program holds only the variant with Num Lock on; three of the four grabs would
    // succeed.
    ASSERT_TRUE(other.grabSpace(Mod1Mask | numLock));
    EXPECT_FALSE(grabber.grab(1, kOptionSpace));
    for (const unsigned locks : {0u, unsigned(LockMask), numLock, LockMask | numLock})
        EXPECT_TRUE(other.grabSpace(Mod1Mask | locks)) << "lock bits " << locks;

    for (const unsigned locks : {0u, unsigned(LockMask), numLock, LockMask | numLock})
        other.ungrabSpace(Mod1Mask | locks);
    EXPECT_TRUE(grabber.grab(1, kOptionSpace));

    // Keys this keyboard lacks are refused too (Fn has no keysym).
    EXPECT_FALSE(grabber.grab(2, {63, 0}));
}

// Xlib has one error handler per process. Qt's connection to the display installs one of its own
// that drops every error, and a program makes its first connection of ours before Qt's (it checks
// that there is a display at all).
TEST_F(X11HotkeyGrabberTest, ARefusalIsSeenAfterAnotherLibraryReplacedTheErrorHandler)
{
    OtherClient other;
    ASSERT_TRUE(other.grabSpace(Mod1Mask));
    const XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    EXPECT_FALSE(grabber.grab(1, kOptionSpace));
    EXPECT_TRUE(grabber.grab(2, kControlOptionSpace));
    XSetErrorHandler(previous);
    other.ungrabSpace(Mod1Mask);
}

TEST_F(X11HotkeyGrabberTest, HoldsACombinationOnceUntilUngrabbed)
{
    OtherClient other;
    ASSERT_TRUE(grabber.grab(1, kOptionSpace));
    // The server would take the same grab twice from one client, and the second ungrab would
    // then take the first one away.
    EXPECT_FALSE(grabber.grab(2, kOptionSpace));
    grabber.ungrab(2);
    EXPECT_FALSE(other.grabSpace(Mod1Mask));
    xdotool("key alt+space");
    EXPECT_EQ(presses.until(1), std::vector<uint32_t>{1});

    grabber.ungrab(1);
    EXPECT_TRUE(other.grabSpace(Mod1Mask));
}
