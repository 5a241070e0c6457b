// Global shortcuts on a private desktop (Xvfb, openbox): key presses come from xdotool as a
// person's would. The desktop's window manager holds no keys, except in the run with openbox's
// shipped configuration, which binds Alt+Space to its window menu.

#include "OndrixApp/Services/HotkeyManager.h"
#include "Platform/X11/X11HotkeyGrabber.h"
#include "tests/support/QtTestEnvironment.h"

#include <QProcess>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

void xdotool(const QString &command)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("xdotool ") + command}),
              0)
        << "xdotool " << command.toStdString();
}

// Set by the test run on the desktop with openbox's own configuration (OndrixApp/CMakeLists.txt).
bool underShippedOpenboxBindings()
{
    return qEnvironmentVariable("ONDRIX_DESKTOP_OPENBOX_RC") == QLatin1String("shipped");
}

} // namespace

TEST(HotkeyManagerOnX11, APressRunsItsClosureOnceOnTheGuiThread)
{
    if (underShippedOpenboxBindings())
        GTEST_SKIP() << "the window manager holds Alt+Space here";
    HotkeyManager manager(std::make_unique<X11HotkeyGrabber>());
    std::vector<std::string> ran;
    auto record = [&](std::string name) {
        return [&ran, name] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ran.push_back(name);
        };
    };
    ASSERT_EQ(manager.registerHotkey(HotkeySpec::ask, record("ask")), std::optional<uint32_t>(1));
    ASSERT_EQ(manager.registerHotkey(HotkeySpec::dictate, record("dictate")),
              std::optional<uint32_t>(2));

    // Held for a while with Num Lock on, then the other shortcut: once it has run, so has
    // everything pressed before it.
    QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"),
                                               QStringLiteral("20"), QStringLiteral("100")});
    xdotool(
        QStringLiteral("key Num_Lock keydown alt+space sleep 0.4 keyup space alt key Num_Lock"));
    xdotool(QStringLiteral("key ctrl+alt+space"));
    EXPECT_TRUE(qttest::processEventsUntil([&] { return ran.size() >= 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"ask", "dictate"}));
    QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate")});

    manager.unregisterAll();
    ASSERT_EQ(manager.registerHotkey(HotkeySpec::ask, record("new ask")),
              std::optional<uint32_t>(3));
    xdotool(QStringLiteral("key alt+space"));
    EXPECT_TRUE(qttest::processEventsUntil([&] { return ran.size() >= 3; }));
    EXPECT_EQ(ran.back(), "new ask");
}

TEST(HotkeyManagerOnX11, ShippedOpenboxBindingsKeepAltSpaceButNotControlAltSpace)
{
    if (!underShippedOpenboxBindings())
        GTEST_SKIP() << "runs on the desktop with openbox's shipped configuration";
    HotkeyManager &manager = HotkeyManager::shared();
    manager.unregisterAll();
    int dictations = 0;
    EXPECT_EQ(manager.registerHotkey(HotkeySpec::ask, [] {}), std::nullopt);
    const std::optional<uint32_t> dictate =
        manager.registerHotkey(HotkeySpec::dictate, [&] { ++dictations; });
    ASSERT_TRUE(dictate.has_value());
    xdotool(QStringLiteral("key ctrl+alt+space"));
    EXPECT_TRUE(qttest::processEventsUntil([&] { return dictations == 1; }));
    manager.unregisterAll();
}
