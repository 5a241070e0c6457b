// The Escape monitor on a real X server (xvfb-run): the computer controller's own Escape goes
// through XTest exactly as the user's from xdotool does, and only the record tells them apart.

#include "OndrixApp/Services/EscapeMonitor.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11RawKeyMonitor.h"
#include "tests/support/QtTestEnvironment.h"

#include <QObject>
#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

void xdotool(const QString &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("xdotool ") + arguments}),
              0);
}

} // namespace

TEST(EscapeMonitorOnX11, SkipsTheControllersOwnEscapeAndReportsTheUsersUntilRemoved)
{
    auto desktop = std::make_shared<X11Desktop>();
    ASSERT_TRUE(desktop->canControl());
    ComputerController controller(desktop, desktop,
                                  [](double, std::stop_token) { /* no waits between keys */ });
    QObject context;
    int escapes = 0;
    auto monitor = std::make_unique<EscapeMonitor>(
        std::make_unique<X11RawKeyMonitor>(), controller.ownEvents(), &context, [&] { ++escapes; });
    ASSERT_TRUE(monitor->start());

    // The server delivers the controller's press before xdotool's, so once the user's has been
    // handled the controller's was seen: claimed, and not counted.
    controller.key("Escape", 1, {});
    xdotool(QStringLiteral("key Escape"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return escapes >= 1; }));
    EXPECT_FALSE(controller.ownEvents()->claim(EscapeMonitor::kEscapeKeyCode, true));
    // Other keys are not Escape.
    xdotool(QStringLiteral("key a Escape"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return escapes >= 2; }));
    EXPECT_EQ(escapes, 2);

    // Removed: a press that a fresh monitor sees does nothing here.
    monitor.reset();
    std::atomic<int> probed = 0;
    QObject probeContext;
    EscapeMonitor probe(std::make_unique<X11RawKeyMonitor>(), nullptr, &probeContext,
                        [&] { ++probed; });
    ASSERT_TRUE(probe.start());
    xdotool(QStringLiteral("key Escape"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return probed == 1; }));
    EXPECT_EQ(escapes, 2);
}
