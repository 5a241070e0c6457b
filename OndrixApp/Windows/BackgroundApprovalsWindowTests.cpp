// The background approvals window over a real approvals centre, offscreen: which requests it
// lists, when it hides, where it stays, and the notification that goes with a request.

#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/Notifier.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Cards/BackgroundApprovalsView.h"
#include "OndrixApp/Windows/BackgroundApprovalsWindow.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/QtTestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A decision not made yet while empty.
using Decision = std::shared_ptr<std::optional<bool>>;

// Starts a request and returns the slot its answer will fill. The coroutine runs at once up to its
// first real wait, so the request has reached the centre when this returns, and an answer given
// without waiting is already in the slot. A request with a task ID counts as a background one, a
// request without as a companion one.
Decision ask(ApprovalCenter &center, const std::string &tool, std::optional<UUID> taskID)
{
    auto decision = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes the task and the slot as parameters: those are kept in
    // the coroutine's frame, whereas captures would vanish with the closure at the end of this
    // statement, before the answer comes.
    [](QCoro::Task<bool> asked,
       Decision out) -> QCoro::Task<> {
        *out = co_await std::move(asked);
    }(center.request(tool, JSONValue::object({{"command", "touch /tmp/x"}}), ToolRisk::sideEffect,
                     ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}}),
                     decision);
    return decision;
}

// Finds a card's button by its exact text. A missing one is recorded as a test failure and gives
// null.
QPushButton *button(ApprovalCard *card, const QString &text)
{
    for (QPushButton *found : card->findChildren<QPushButton *>()) {
        if (found->text() == text)
            return found;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The window as the application keeps it: shown for every background request, as the
// approvals centre's handler does it.
struct ApprovalsWindow
{
    ApprovalsWindow() : window(center)
    {
        // Passes false, as a request must not take the keyboard from the application in front.
        center.setOnBackgroundRequest([this](const ApprovalRequest &) { window.present(false); });
    }

    std::vector<std::string> toolsShown() const
    {
        std::vector<std::string> tools;
        for (ApprovalCard *card : window.view().cards())
            tools.push_back(card->request().toolName);
        return tools;
    }

    // isVisibleTo() asks whether the label would show if the window did, so the answer also holds
    // while the window is hidden.
    bool showsEmptyText() const
    {
        return window.view().findChild<QLabel *>(QStringLiteral("empty"))->isVisibleTo(&window);
    }

    // Declared before the window: members are built in this order and destroyed in reverse, so the
    // window's reference to the centre is valid for its whole life.
    ApprovalCenter center;
    BackgroundApprovalsWindow window;
};

} // namespace

TEST(BackgroundApprovalsWindow, OpensAtTheTopRightAsAToolWindowOnTop)
{
    ApprovalCenter center;
    BackgroundApprovalsWindow window(center);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ondrix \u2014 Approvals"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.size(), QSize(420, 320));
    EXPECT_GE(window.view().minimumSize().width(), 380);
    EXPECT_GE(window.view().minimumSize().height(), 200);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The same point as the constructor's right() + 1 - 440, computed from x and width instead.
    EXPECT_EQ(window.pos(), QPoint(available.x() + available.width() - 440, available.y() + 20));
    EXPECT_FALSE(window.isVisible());
}

TEST(BackgroundApprovalsWindow, ListsBackgroundRequestsOnlyAndHidesWhenTheLastIsAnswered)
{
    ApprovalsWindow fixture;
    const UUID task = UUID::random();
    // Left unanswered to the end of the test, which then checks that answering the background
    // requests did not decide it.
    const Decision companion = ask(fixture.center, "computer", std::nullopt);
    EXPECT_FALSE(fixture.window.isVisible());

    const Decision first = ask(fixture.center, "bash", task);
    ASSERT_TRUE(fixture.window.isVisible());
    EXPECT_EQ(fixture.toolsShown(), std::vector<std::string>{"bash"});
    EXPECT_FALSE(fixture.showsEmptyText());
    const auto captions = fixture.window.view().findChildren<QLabel *>(QStringLiteral("caption"));
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0]->text(), QStringLiteral("Background task"));

    // The user moved it; a second request adds a row and brings it forward where it is.
    fixture.window.move(fixture.window.pos() - QPoint(200, 0));
    const QPoint moved = fixture.window.pos();
    const QSize size = fixture.window.size();
    // Hidden first, so that the window can be visible below only because the second request showed
    // it.
    fixture.window.hide();
    const Decision second = ask(fixture.center, "run_shortcut", UUID::random());
    EXPECT_TRUE(fixture.window.isVisible());
    EXPECT_EQ(fixture.window.pos(), moved);
    EXPECT_EQ(fixture.window.size(), size);
    EXPECT_EQ(fixture.toolsShown(), (std::vector<std::string>{"bash", "run_shortcut"}));

    // Answering one keeps it open; answering the last hides it.
    button(fixture.window.view().cards()[0], QStringLiteral("Allow once"))->click();
    // An empty optional equals neither true nor false, so this also fails if the click has not yet
    // resumed the waiting coroutine. No event loop runs in between.
    EXPECT_EQ(*first, true);
    EXPECT_TRUE(fixture.window.isVisible());
    EXPECT_EQ(fixture.toolsShown(), std::vector<std::string>{"run_shortcut"});
    button(fixture.window.view().cards()[0], QStringLiteral("Deny"))->click();
    EXPECT_EQ(*second, false);
    EXPECT_FALSE(fixture.window.isVisible());
    EXPECT_TRUE(fixture.showsEmptyText());
    EXPECT_FALSE(companion->has_value());

    // A later request shows the same window again, at its last place.
    const Decision third = ask(fixture.center, "bash", task);
    EXPECT_TRUE(fixture.window.isVisible());
    EXPECT_EQ(fixture.window.pos(), moved);
    EXPECT_EQ(fixture.toolsShown(), std::vector<std::string>{"bash"});
}

TEST(BackgroundApprovalsWindow, OpenedWithNothingWaitingItStaysUntilClosed)
{
    ApprovalsWindow fixture;
    // The list is empty from the start. The window hides when the list drains, not because it is
    // empty, so it stays.
    fixture.window.present(true);
    EXPECT_TRUE(fixture.showsEmptyText());

    // Companion requests come and go without the list changing.
    ask(fixture.center, "bash", std::nullopt);
    fixture.center.denyAll(std::nullopt);
    EXPECT_TRUE(fixture.window.isVisible());

    // A request that is denied elsewhere (its task stopped) drains the list: the window goes.
    const UUID task = UUID::random();
    // The returned slot is dropped; the coroutine holds its own share of it and can still write
    // the denial.
    ask(fixture.center, "bash", task);
    EXPECT_TRUE(fixture.window.isVisible());
    fixture.center.denyAll(task);
    EXPECT_FALSE(fixture.window.isVisible());

    // Closing hides it and keeps it.
    fixture.window.present(true);
    EXPECT_TRUE(fixture.window.close());
    EXPECT_FALSE(fixture.window.isVisible());
    fixture.window.present(true);
    EXPECT_TRUE(fixture.window.isVisible());
}

// A grant is stored under the task's ID as a set of tool names. The next call of the same tool by
// that task is answered inside ask(), without a card and without the handler that shows the
// window.
TEST(BackgroundApprovalsWindow, AllowingForTheTaskLetsItsLaterCallsOfTheToolThrough)
{
    ApprovalsWindow fixture;
    const UUID task = UUID::random();
    const Decision first = ask(fixture.center, "bash", task);
    button(fixture.window.view().cards()[0], QStringLiteral("Allow for this conversation"))
        ->click();
    EXPECT_EQ(*first, true);
    EXPECT_EQ(fixture.center.grants().at(task), std::set<std::string>{"bash"});

    // Makes sure the window is hidden before the later call, so the last check shows that this
    // call did not open it.
    fixture.window.hide();
    const Decision later = ask(fixture.center, "bash", task);
    EXPECT_EQ(*later, true);
    EXPECT_FALSE(fixture.window.isVisible());
}

TEST(BackgroundApprovalsWindow, TheNotificationNamesTheActionCutTo240CharactersAndOpensTheWindow)
{
    // Declared first and so destroyed last, after the server and the notifier that are connected
    // to it.
    test::PrivateDBus bus;
    test::FakeNotificationServer server(bus.connect(), {QStringLiteral("body")});
    Notifier notifier(bus.connect());
    notifier.setUp();
    int openedApprovals = 0;
    notifier.setOnOpenApprovals([&] { ++openedApprovals; });
    notifier.setOnOpenTask([](const UUID &) { ADD_FAILURE() << "opened a task"; });

    // The title is the action's short label; a tool without a fixed one is named in words.
    for (const std::string &tool : {std::string("bash"), std::string(300, 'x')}) {
        ApprovalRequest request;
        request.id = UUID::random();
        request.toolName = tool;
        request.input = JSONValue::object({{"command", "ls"}});
        request.taskID = UUID::random();
        BackgroundApprovalsWindow::postNotification(notifier, request);
    }
    // Posts travel over the bus, so events are processed until both have arrived. The assertion
    // ends the test before the list is indexed if one is missing.
    ASSERT_TRUE(qttest::processEventsUntil([&] { return server.notifications().size() == 2; }));
    const auto notifications = server.notifications();
    EXPECT_EQ(notifications[0].summary, QStringLiteral("Ondrix needs your approval"));
    EXPECT_EQ(notifications[0].body,
              QStringLiteral("Run a terminal command for a background task"));
    // The title is "X" and 299 times "x"; cut to 240 characters it keeps "X" and 239 times "x",
    // and the suffix is lost.
    EXPECT_EQ(notifications[1].body, QStringLiteral("X") + QString(239, QLatin1Char('x')));

    // The default action is a click on the notification itself. It must reach the approvals
    // handler although the request carries a task ID; the task handler above fails the test if it
    // is called.
    server.invokeAction(notifications[1].serverID, QStringLiteral("default"));
    EXPECT_TRUE(qttest::processEventsUntil([&] { return openedApprovals == 1; }));
}
