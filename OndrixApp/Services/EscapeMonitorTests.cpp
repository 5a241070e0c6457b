// The Escape monitor over a key monitor whose presses the test makes: which presses stop the
// agent, that the stop runs on the GUI thread after the handler returned, and that nothing is
// handled once the monitor is removed.

#include "OndrixApp/Services/EscapeMonitor.h"
#include "tests/support/FakeKeyPressMonitor.h"
#include "tests/support/QtTestEnvironment.h"

#include <QObject>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;
using test::FakeKeyPressMonitor;

namespace {

constexpr uint16_t kEscape = EscapeMonitor::kEscapeKeyCode;

struct Harness
{
    Harness()
        : monitor(std::make_unique<EscapeMonitor>(std::make_unique<FakeKeyPressMonitor>(log),
                                                  ownEvents, &context, [this] { ++escapes; }))
    {}

    std::shared_ptr<FakeKeyPressMonitor::Log> log = std::make_shared<FakeKeyPressMonitor::Log>();
    std::shared_ptr<SyntheticEventRecord> ownEvents = std::make_shared<SyntheticEventRecord>();
    QObject context;
    int escapes = 0;
    std::unique_ptr<EscapeMonitor> monitor;
};

} // namespace

TEST(EscapeMonitor, OnlyTheUsersEscapeStopsAndOnlyOnTheGuiThreadLater)
{
    Harness h;
    ASSERT_TRUE(h.monitor->start());

    // From the monitor's own thread, as on the desktop.
    std::thread([&] {
        h.ownEvents->note(kEscape, true);
        h.log->press(kEscape); // the agent's own: claimed
        h.log->press(0);       // "a"
        h.log->press(36);      // Return
        h.log->press(kEscape); // the user's
    }).join();
    EXPECT_EQ(h.escapes, 0); // scheduled, not run in the handler
    QCoreApplication::processEvents();
    EXPECT_EQ(h.escapes, 1);

    // A note of a released Escape does not hide a press.
    h.ownEvents->note(kEscape, false);
    h.log->press(kEscape);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.escapes, 2);
}

TEST(EscapeMonitor, RemovingItStopsTheKeyMonitorAndDropsAnEscapeAlreadyScheduled)
{
    Harness h;
    ASSERT_TRUE(h.monitor->start());
    h.log->press(kEscape); // scheduled on the GUI thread, not yet run
    h.monitor.reset();
    EXPECT_FALSE(h.log->running());
    EXPECT_EQ(h.log->stops, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.escapes, 0);
}

TEST(EscapeMonitor, ReportsADesktopWithoutKeyEvents)
{
    Harness h;
    h.log->refuse = true;
    EXPECT_FALSE(h.monitor->start());
    EXPECT_FALSE(h.log->press(kEscape));
}
