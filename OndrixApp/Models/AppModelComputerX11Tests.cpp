// Computer control on a real X server (xvfb-run): the agent's run, scripted on the loopback
// messages service, presses keys through the real controller and XTest, and the user's Escape
// comes from xdotool. Only the controller's record of its own presses tells the two apart.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixSystem/SystemTools.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11RawKeyMonitor.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ReplyStream.h"

#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace ondrix;
using test::AppModelHarness;
using test::Pause;
using test::ReplyStream;
using test::serveUntilReached;

namespace {

void xdotool(const QString &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("xdotool ") + arguments}),
              0);
}

ReplyStream keyPress(const std::string &id, const std::string &keys)
{
    return ReplyStream().toolUse(id, "key", R"({"text":")" + keys + R"("})").stop("tool_use");
}

// Presses Escape with xdotool and serves events until a monitor of the test's own has seen it:
// by then every monitor of the model had its chance too.
void userPressesEscape()
{
    std::atomic<bool> seen = false;
    X11RawKeyMonitor probe;
    ASSERT_TRUE(probe.start([&](uint16_t keyCode) {
        if (keyCode == EscapeMonitor::kEscapeKeyCode) {
            seen = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    }));
    xdotool(QStringLiteral("key Escape"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return seen.load(); }));
    probe.stop();
    QCoreApplication::processEvents();
}

class ComputerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop->canControl());
        h.model->attach(SystemTools::install(*h.engine, {desktop, desktop, nullptr}, true));
        QObject::connect(&h.model->companion(), &CompanionState::bubbleChanged,
                         [this](const QString &bubble) {
                             if (bubble == QStringLiteral("Stopped"))
                                 ++stops;
                         });
    }

    static AppModelHarness::Options options()
    {
        AppModelHarness::Options options;
        options.desktopKeyMonitors = true;
        // The agent's key presses run without a card to approve them.
        options.settings.autoApproveTools = {"computer"};
        return options;
    }

    std::shared_ptr<X11Desktop> desktop = std::make_shared<X11Desktop>();
    AppModelHarness h{options()};
    int stops = 0;
};

} // namespace

TEST_F(ComputerRun, TheAgentsOwnEscapeGoesOnTheUsersStopsTheRunOnceAndOnlyOnce)
{
    auto second = std::make_shared<Pause>();
    auto third = std::make_shared<Pause>();
    h.modelServer.enqueueStream(keyPress("k1", "a").sse());
    h.modelServer.enqueue(keyPress("k2", "Escape").heldAt(second, 0));
    h.modelServer.enqueue(ReplyStream().text("Still typing").heldAt(third, 0));

    h.model->chat().send(QStringLiteral("Press some keys"));
    // The first action has started control, so the monitor watches when the agent's Escape
    // comes.
    ASSERT_TRUE(serveUntilReached(*second));
    ASSERT_TRUE(h.waitFor([&] { return h.model->isControllingComputer(); }));
    second->release();
    ASSERT_TRUE(serveUntilReached(*third));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.model->chat().isRunning());
    EXPECT_TRUE(h.model->isControllingComputer());
    EXPECT_EQ(stops, 0);

    userPressesEscape();
    ASSERT_TRUE(h.waitFor([&] { return !h.model->chat().isRunning(); }));
    EXPECT_FALSE(h.model->isControllingComputer());
    EXPECT_EQ(stops, 1);

    userPressesEscape();
    EXPECT_EQ(stops, 1);
    third->release();
}

TEST_F(ComputerRun, ARunThatEndsNormallyLeavesNoMonitorBehind)
{
    h.modelServer.enqueueStream(keyPress("k1", "a").sse());
    h.modelServer.enqueueStream(ReplyStream().text("Done.").sse());

    std::vector<bool> controlling;
    QObject::connect(h.model.get(), &AppModel::isControllingComputerChanged,
                     [&](bool value) { controlling.push_back(value); });
    h.model->chat().send(QStringLiteral("Press a key"));
    ASSERT_TRUE(h.waitFor([&] { return controlling.size() == 2; }));
    EXPECT_EQ(controlling, (std::vector<bool>{true, false}));
    EXPECT_TRUE(h.waitFor([&] { return !h.model->chat().isRunning(); }));

    userPressesEscape();
    EXPECT_EQ(stops, 0);
}
