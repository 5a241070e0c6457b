// The desktop readings of the signal reader on a real desktop (run inside scripts/with-desktop):
// the front app after xdotool activates a window (of xcalc or xedit, which take the focus), with
// and without a desktop entry for it, the idle time before and after xdotool moves the mouse, and
// the track a real player (mpv with its MPRIS plug-in) plays, as playerctl names it.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/ActivitySample.h"
#include "OndrixSystem/Insights/MacSignals.h"
#include "OndrixSystem/Process/ChildProcess.h"
#include "tests/support/TempDir.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/sync.h>
#include <gio/gio.h>
// clang-format on

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace ondrix {
namespace {

using Clock = std::chrono::steady_clock;

ProcessResult run(const std::vector<std::string> &arguments)
{
    ProcessResult result = runProcess("/usr/bin/env", arguments, 60, std::nullopt);
    EXPECT_EQ(result.status, 0) << arguments.front() << ": " << result.output;
    return result;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A program the test runs for a while; ended (with its process group) when the test is done.
class Background final
{
public:
    explicit Background(std::vector<std::string> arguments)
    {
        SpawnRequest request;
        request.path = "/usr/bin/env";
        request.arguments = std::move(arguments);
        request.discardErrors = true;
        m_child = ChildProcess::spawn(request);
    }
    ~Background() { m_child.signalGroup(SIGTERM); }

    // Reads the program's output until it prints the line `wanted`; false when it ends or 20 s
    // pass first.
    bool waitForLine(const std::string &wanted)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (true) {
            for (size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (line == wanted)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd output{m_child.outputFd(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&output, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char bytes[512];
            const ssize_t count = ::read(m_child.outputFd(), bytes, sizeof bytes);
            if (count == 0)
                return false;
            if (count > 0)
                m_buffer.append(bytes, static_cast<size_t>(count));
        }
    }

private:
    ChildProcess m_child;
    std::string m_buffer;
};

// The test's own view of the display: windows by class, and waits on X events.
class TestDisplay final
{
public:
    TestDisplay()
    {
        XInitThreads();
        m_display = XOpenDisplay(nullptr);
        if (m_display)
            XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    }
    ~TestDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    Display *get() const { return m_display; }

    // The managed window of class `windowClass`, waiting for it to appear; 0 after 20 s.
    Window waitForWindow(const std::string &windowClass)
    {
        Window found = 0;
        waitForEvent([&] { return (found = windowOfClass(windowClass)) != 0; });
        return found;
    }

    // Checks `done` after every event; false when 20 s pass first.
    bool waitForEvent(const std::function<bool()> &done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (XPending(m_display) == 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
                if (left.count() <= 0 ||
                    ::poll(&connection, 1, static_cast<int>(left.count())) <= 0)
                    return done();
            }
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                m_lastEventType = event.type;
            }
        }
        return true;
    }

    int lastEventType() const { return m_lastEventType; }

private:
    Window windowOfClass(const std::string &windowClass)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display),
                               XInternAtom(m_display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
            data) {
            const auto *windows = reinterpret_cast<const Window *>(data);
            for (unsigned long i = 0; i < count && !found; ++i) {
                XClassHint hint{};
                if (XGetClassHint(m_display, windows[i], &hint)) {
                    if (hint.res_class && windowClass == hint.res_class)
                        found = windows[i];
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            XFree(data);
        }
        return found;
    }

    Display *m_display = nullptr;
    int m_lastEventType = 0;
};

class InsightsDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(display.get(), nullptr) << "run inside scripts/with-desktop";
    }

    std::shared_ptr<MacSignals> signals = MacSignals::forDesktop();
    TestDisplay display;
};

TEST_F(InsightsDesktopTest, TheFrontAppFollowsTheActiveWindowAndItsDesktopEntry)
{
    Background calculator({"xcalc"});
    Background editor({"xedit"});
    const Window calculatorWindow = display.waitForWindow("XCalc");
    const Window editorWindow = display.waitForWindow("Xedit");
    ASSERT_NE(calculatorWindow, 0u);
    ASSERT_NE(editorWindow, 0u);

    // xdotool returns once the window manager names the window active, but the window manager
    // may still pass the focus through none while it settles the focus events of the switch; a
    // reading there is rightly empty. So each reading is taken again on every change of the root
    // window's properties until it is the one expected (or 20 s pass).
    using Names = std::pair<std::string, std::string>;
    const auto frontmostAfterActivating = [&](Window window, const Names &expected) {
        run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
        Names names;
        display.waitForEvent([&] { return (names = signals->frontmost()) == expected; });
        return names;
    };
    EXPECT_EQ(frontmostAfterActivating(calculatorWindow, Names("XCalc", "XCalc")),
              Names("XCalc", "XCalc"));
    EXPECT_EQ(frontmostAfterActivating(editorWindow, Names("Xedit", "Xedit")),
              Names("Xedit", "Xedit"));

    const char *dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    test::writeFile(std::filesystem::path(dataHome) / "applications" /
                        "org.example.Calculator.desktop",
                    "[Desktop Entry]\nType=Application\nName=Calculator\nExec=xcalc\n"
                    "StartupWMClass=XCalc\n");
    const Names withEntry("Calculator", "org.example.Calculator.desktop");
    const auto [app, bundleID] = frontmostAfterActivating(calculatorWindow, withEntry);
    EXPECT_EQ(Names(app, bundleID), withEntry);
    EXPECT_EQ(frontmostAfterActivating(editorWindow, Names("Xedit", "Xedit")),
              Names("Xedit", "Xedit"))
        << "no entry of its own";

    const ActivitySample sample{Date::now(), app, bundleID, signals->idleSeconds(),
                                signals->nowPlaying({})};
    std::cout << "sample: " << toJSON(sample).jsonString() << std::endl;
}

TEST_F(InsightsDesktopTest, IdleTimeGrowsWithoutInputAndAMouseMoveResetsIt)
{
    Display *x = display.get();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XSyncQueryExtension(x, &eventBase, &errorBase) &&
                XSyncInitialize(x, &major, &minor));
    int counters = 0;
    XSyncSystemCounter *list = XSyncListSystemCounters(x, &counters);
    XSyncCounter idleCounter = 0;
    for (int i = 0; i < counters; ++i)
        if (std::string(list[i].name) == "IDLETIME")
            idleCounter = list[i].counter;
    XSyncFreeSystemCounterList(list);
    ASSERT_NE(idleCounter, 0u) << "the server counts no idle time";

    run({"xdotool", "mousemove", "100", "100"});
    // The server says when 1.5 s have passed without input: no sleeping here.
    XSyncAlarmAttributes alarm{};
    alarm.trigger.counter = idleCounter;
    alarm.trigger.value_type = XSyncAbsolute;
    XSyncIntToValue(&alarm.trigger.wait_value, 1500);
    alarm.trigger.test_type = XSyncPositiveComparison;
    XSyncIntToValue(&alarm.delta, 0);
    alarm.events = True;
    const XSyncAlarm idleAlarm =
        XSyncCreateAlarm(x,
                         XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType |
                             XSyncCADelta | XSyncCAEvents,
                         &alarm);
    XFlush(x);
    ASSERT_TRUE(display.waitForEvent(
        [&] { return display.lastEventType() == eventBase + XSyncAlarmNotify; }));
    XSyncDestroyAlarm(x, idleAlarm);

    const double idle = signals->idleSeconds();
    EXPECT_GE(idle, 1.5);
    EXPECT_LT(idle, 60);

    const auto before = Clock::now();
    run({"xdotool", "mousemove", "300", "200"});
    const double afterMove = signals->idleSeconds();
    const double elapsed = std::chrono::duration<double>(Clock::now() - before).count();
    EXPECT_LE(afterMove, elapsed + 0.05) << "input came just now";
    EXPECT_LT(afterMove, 1.5);
}

class MediaPlayersDesktopTest : public ::testing::Test
{
protected:
    // A tone of 30 s with the tags a library would show.
    std::filesystem::path makeTrack()
    {
        const auto path = dir / "tone.ogg";
        run({"sox", "-n", "-r", "44100", "-c", "2", path.string(), "synth", "30", "sine", "440"});
        run({"vorbiscomment", "-w", "-t", "TITLE=Tone, in A", "-t", "ARTIST=Ana & Bea", "-t",
             "ALBUM=Waves; Vol. 1", path.string()});
        return path;
    }

    test::TempDir dir;
    std::shared_ptr<MacSignals> signals = MacSignals::forDesktop();
};

// Owns a bus name on a connection of its own, as a running player would.
class OwnedName final
{
public:
    explicit OwnedName(const char *name)
    {
        GError *error = nullptr;
        m_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error)
            g_error_free(error);
        if (!m_connection)
            return;
        g_dbus_connection_set_exit_on_close(m_connection, FALSE);
        GVariant *reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            m_owned = result == 1;
            g_variant_unref(reply);
        }
        m_name = name;
    }
    ~OwnedName() { release(); }

    bool owned() const { return m_owned; }

    void release()
    {
        if (!m_connection || !m_owned)
            return;
        GVariant *reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", m_name.c_str()), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        m_owned = false;
    }

private:
    GDBusConnection *m_connection = nullptr;
    std::string m_name;
    bool m_owned = false;
};

TEST_F(MediaPlayersDesktopTest, TheTrackPlayingIsTheOnePlayerctlNamesAndPausedIsNothing)
{
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside a D-Bus session";
    EXPECT_EQ(signals->nowPlaying({}), std::nullopt) << "no player yet";

    const auto track = makeTrack();
    Background state(
        {"playerctl", "--player=mpv", "--follow", "metadata", "--format", "{{status}}: {{title}}"});
    Background player({"mpv", "--no-config", "--no-video", "--ao=null", "--loop=inf",
                       "--script=/usr/lib/mpv-mpris/mpris.so", track.string()});
    ASSERT_TRUE(state.waitForLine("Playing: Tone, in A"));

    const std::string named = trimmed(run({"playerctl", "--player=mpv", "metadata", "--format",
                                           "{{title}}\n{{artist}}\n{{album}}"})
                                          .output);
    EXPECT_EQ(named, "Tone, in A\nAna & Bea\nWaves; Vol. 1");
    const TrackItem expected{"Tone, in A", "Ana & Bea", "Waves; Vol. 1", "", 0, std::nullopt, ""};
    EXPECT_EQ(signals->nowPlaying({}), expected);

    {
        // A Spotify that answers nothing is passed over for the player that plays.
        OwnedName spotify("org.mpris.MediaPlayer2.spotify");
        ASSERT_TRUE(spotify.owned());
        const auto probe = MacSignals::mediaPlayerProbe(MediaPlayers::forSession());
        EXPECT_TRUE(probe("com.spotify.client"));
        EXPECT_FALSE(probe("com.apple.Music"));
        EXPECT_EQ(signals->nowPlaying({}), expected);
        spotify.release();
        EXPECT_FALSE(probe("com.spotify.client"));
    }

    run({"playerctl", "--player=mpv", "pause"});
    ASSERT_TRUE(state.waitForLine("Paused: Tone, in A"));
    EXPECT_EQ(signals->nowPlaying({}), std::nullopt);
}

} // namespace
} // namespace ondrix
