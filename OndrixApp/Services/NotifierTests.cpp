// The notifier against a notification server of the test's own, on a private bus: what goes out
// on the wire, and where a click leads.

#include "OndrixApp/Services/Notifier.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/QtTestEnvironment.h"

#include <QDBusMessage>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ondrix;
using test::FakeNotificationServer;

namespace {

// The result of `parse` is dereferenced unchecked while the globals are set up, so this text must
// stay a valid UUID. It must also keep some letters: the lower-case row of the routing test
// differs from the others only through them.
const UUID kTask = *UUID::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

// A notifier and, when the test wants one, a server on a bus of their own; the clicks that reach
// the notifier's handlers are recorded.
struct NotifierOnPrivateBus
{
    // The default list leaves out "body-markup", so bodies arrive unescaped unless a test asks for
    // markup. `setUp()` is left to each test, after the server exists to be asked.
    explicit NotifierOnPrivateBus(QStringList capabilities = {QStringLiteral("body"),
                                                              QStringLiteral("actions")})
    {
        server = std::make_unique<FakeNotificationServer>(bus.connect(), std::move(capabilities));
        notifier = std::make_unique<Notifier>(bus.connect());
    }

    // The handlers keep `this`, so the fixture must stay where it was built once this has been
    // called.
    void handleClicks()
    {
        notifier->setOnOpenTask([this](const UUID &id) { openedTasks.push_back(id); });
        notifier->setOnOpenApprovals([this] { ++openedApprovals; });
    }

    // Posts and waits until the server has it; returns what the server got.
    FakeNotificationServer::Notification post(const QString &title, const QString &body,
                                              std::optional<UUID> taskID = std::nullopt,
                                              bool approval = false)
    {
        // The fixture may already have posted, so the check below is on growth by one, not on a
        // total.
        const size_t before = server->notifications().size();
        // 0 stands for "not yet accepted"; a notification server never gives out the id 0.
        uint accepted = 0;
        const auto connection = QObject::connect(notifier.get(), &Notifier::posted,
                                                 [&](uint serverID) { accepted = serverID; });
        notifier->post(title, body, taskID, approval);
        // Accepted: the notifier knows the id the server gave it.
        EXPECT_TRUE(qttest::processEventsUntil([&] { return accepted != 0; }));
        // The lambda writes to the local `accepted`, so it must be gone before this function
        // returns; a later post would otherwise write through a dangling reference.
        QObject::disconnect(connection);
        const auto notifications = server->notifications();
        EXPECT_EQ(notifications.size(), before + 1);
        // The expectations above don't stop the function when they fail. An empty list therefore
        // yields a default notification, where `back()` would be undefined behaviour.
        return notifications.empty() ? FakeNotificationServer::Notification{}
                                     : notifications.back();
    }

    // Runs the GUI thread's event loop until everything posted to it so far has run.
    static void settle()
    {
        // Qt delivers events of equal priority in the order they were posted, so once this marker
        // has run, whatever was queued before it has run too. Answers and signals still travelling
        // on the bus are not covered; tests that depend on those wait for a visible effect
        // instead.
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
        qttest::processEventsUntil([&] { return reached; });
    }

    // Declared first and so destroyed last, after the notifier and the server that are connected
    // to it.
    test::PrivateDBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<Notifier> notifier;
    std::vector<UUID> openedTasks;
    int openedApprovals = 0;
};

} // namespace

TEST(Notifier, PostsEveryNotificationInOneFormThatReplacesNothing)
{
    NotifierOnPrivateBus fixture;
    fixture.notifier->setUp();
    const auto first = fixture.post(QStringLiteral("Task finished"),
                                    QStringLiteral("Your summary is ready."), kTask);
    EXPECT_EQ(first.appName, QStringLiteral("Ondrix"));
    // A replaced id of 0 asks the server for a new notification.
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.appIcon, QStringLiteral("ondrix"));
    EXPECT_EQ(first.summary, QStringLiteral("Task finished"));
    EXPECT_EQ(first.body, QStringLiteral("Your summary is ready."));
    // The protocol lists actions flat, as key followed by label: "default" is the key that comes
    // back with a click, "Open" the text shown.
    EXPECT_EQ(first.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    // The whole map is compared, so an additional hint fails as well as a missing one.
    EXPECT_EQ(first.hints,
              (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("ondrix")},
                           {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}));
    // -1 leaves the time-out to the server; 0 would mean that it never expires.
    EXPECT_EQ(first.expireTimeout, -1);

    // The same again is a second notification, not a replacement of the first.
    const auto second = fixture.post(QStringLiteral("Task finished"),
                                     QStringLiteral("Your summary is ready."), kTask);
    EXPECT_EQ(second.replacesID, 0u);
    EXPECT_NE(second.serverID, first.serverID);
}

TEST(Notifier, CutsTheBodyToWholeCharactersAndEscapesItOnlyForAMarkupServer)
{
    // In a QString this one character takes four code units, two surrogate pairs, so a cut that
    // counted units or code points could split it.
    const QString thumbsUp =
        QStringLiteral("\U0001F44D\U0001F3FD"); // two code points, one character
    const QString plain{QStringLiteral("body")};
    const QString markup{QStringLiteral("body-markup")};
    struct Case
    {
        const char *name;
        QStringList capabilities;
        QString body;
        QString sent;
    };
    // In the first row 239 + 1 + 60 = 300 characters are cut right after the emoji, which leaves
    // 243 code units. In the last, 300 ampersands become 240 and then 240 × 5 = 1200 code units;
    // escaping before the cut would leave only 48 of them.
    const Case cases[] = {
        {"a character of two code points at the cut stays whole",
         {plain},
         QString(239, u'a') + thumbsUp + QString(60, u'b'),
         QString(239, u'a') + thumbsUp},
        {"without markup the body goes as it is",
         {plain},
         QStringLiteral("1 < 2 & 3 > 2"),
         QStringLiteral("1 < 2 & 3 > 2")},
        {"with markup the special characters are escaped",
         {plain, markup},
         QStringLiteral("1 < 2 & 3 > 2"),
         QStringLiteral("1 &lt; 2 &amp; 3 &gt; 2")},
        {"the cut comes before the escaping",
         {plain, markup},
         QString(300, u'&'),
         QStringLiteral("&amp;").repeated(240)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and notifier for each row, because the capabilities are given at
        // construction and asked for in `setUp()`.
        NotifierOnPrivateBus fixture(c.capabilities);
        fixture.notifier->setUp();
        EXPECT_EQ(fixture.post(QStringLiteral("Title"), c.body).body, c.sent);
    }
}

TEST(Notifier, PostsMadeBeforeTheServerHasAnsweredWaitForItsAnswer)
{
    NotifierOnPrivateBus fixture({QStringLiteral("body"), QStringLiteral("body-markup")});
    fixture.notifier->setUp();
    // Posted directly, not through the fixture's `post()`, which would run the event loop until
    // the first one was accepted. Here no event is processed between `setUp()` and the second
    // post, so the server's answer can't have been seen yet.
    fixture.notifier->post(QStringLiteral("First"), QStringLiteral("a < b"));
    fixture.notifier->post(QStringLiteral("Second"), QStringLiteral("c > d"));
    ASSERT_TRUE(
        qttest::processEventsUntil([&] { return fixture.server->notifications().size() == 2; }));
    const auto notifications = fixture.server->notifications();
    EXPECT_EQ(notifications[0].summary, QStringLiteral("First"));
    EXPECT_EQ(notifications[0].body, QStringLiteral("a &lt; b"));
    EXPECT_EQ(notifications[1].summary, QStringLiteral("Second"));
    EXPECT_EQ(notifications[1].body, QStringLiteral("c &gt; d"));
    // Neither of the two waiting posts made the notifier ask again.
    EXPECT_EQ(fixture.server->capabilityQuestions(), 1);
}

TEST(Notifier, AClickOnATaskOrApprovalNotificationOpensItWhateverTheAction)
{
    NotifierOnPrivateBus fixture;
    fixture.notifier->setUp();
    fixture.handleClicks();
    const auto task = fixture.post(QStringLiteral("Done"), QStringLiteral("Task"), kTask);
    const auto approval =
        fixture.post(QStringLiteral("Waiting"), QStringLiteral("Approve?"), kTask, true);
    const auto plain = fixture.post(QStringLiteral("Reminder"), QStringLiteral("Tea"));

    // Sent first on purpose: signals of one sender arrive in order, so when the task's click has
    // taken effect this one has already been handled, and the checks below show that it opened
    // nothing.
    fixture.server->invokeAction(plain.serverID, QStringLiteral("default"));
    fixture.server->invokeAction(task.serverID, QStringLiteral("default"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !fixture.openedTasks.empty(); }));
    EXPECT_EQ(fixture.openedTasks, std::vector<UUID>{kTask});
    EXPECT_EQ(fixture.openedApprovals, 0);

    // Both keys present: the approval wins; and any action key counts as the click.
    fixture.server->invokeAction(approval.serverID, QStringLiteral("some-other-action"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return fixture.openedApprovals == 1; }));
    // Still the one from before: the approval notification carried a task id too, and its click
    // did not open that task.
    EXPECT_EQ(fixture.openedTasks.size(), 1u);
}

TEST(Notifier, OnlyTheServerThatOwnsTheNameCanClick)
{
    NotifierOnPrivateBus fixture;
    fixture.notifier->setUp();
    fixture.handleClicks();
    const auto task = fixture.post(QStringLiteral("Done"), QStringLiteral("Task"), kTask);
    // The real click goes to an approval and the foreign one to a task, so their effects land in
    // different records and can't be confused.
    const auto approval =
        fixture.post(QStringLiteral("Waiting"), QStringLiteral("Approve?"), std::nullopt, true);

    // Another client sends the server's signal for our task notification...
    QDBusConnection intruder = fixture.bus.connect();
    // Path, interface, member and arguments all match a real click, and the id is that of a
    // notification still shown. Only the sender differs.
    QDBusMessage forged = QDBusMessage::createSignal(
        QString::fromLatin1(FakeNotificationServer::kPath),
        QString::fromLatin1(FakeNotificationServer::kInterface), QStringLiteral("ActionInvoked"));
    forged << task.serverID << QStringLiteral("default");
    ASSERT_TRUE(intruder.send(forged));
    // ...and a round trip to the bus makes sure the bus has passed it on before the real click.
    intruder.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    fixture.server->invokeAction(approval.serverID, QStringLiteral("default"));

    ASSERT_TRUE(qttest::processEventsUntil([&] { return fixture.openedApprovals == 1; }));
    EXPECT_TRUE(fixture.openedTasks.empty());
}

TEST(Notifier, AClosedNotificationNoLongerOpensAnything)
{
    NotifierOnPrivateBus fixture;
    fixture.notifier->setUp();
    fixture.handleClicks();
    const auto closed = fixture.post(QStringLiteral("Done"), QStringLiteral("Task"), kTask);
    const auto approval =
        fixture.post(QStringLiteral("Waiting"), QStringLiteral("Approve?"), std::nullopt, true);
    // The close and both clicks come from one sender and so arrive in this order. The approval's
    // click marks the end: once it has counted, the click on the closed id has been dealt with.
    fixture.server->close(closed.serverID);
    fixture.server->invokeAction(closed.serverID, QStringLiteral("default"));
    fixture.server->invokeAction(approval.serverID, QStringLiteral("default"));
    ASSERT_TRUE(qttest::processEventsUntil([&] { return fixture.openedApprovals == 1; }));
    EXPECT_TRUE(fixture.openedTasks.empty());
}

TEST(Notifier, AClickIsRoutedByItsUserInfoAfterTheHandlerReturned)
{
    const QString taskKey = QStringLiteral("taskID");
    const QString approvalKey = QStringLiteral("approval");
    const QString valid = QString::fromStdString(kTask.string());
    struct Case
    {
        const char *name;
        Notifier::UserInfo userInfo;
        std::vector<UUID> tasks;
        int approvals;
    };
    const Case cases[] = {
        {"a task", {{taskKey, valid}}, {kTask}, 0},
        {"a task id in lower case", {{taskKey, valid.toLower()}}, {kTask}, 0},
        {"both keys open the approvals",
         {{taskKey, valid}, {approvalKey, QStringLiteral("1")}},
         {},
         1},
        {"an approval flag other than \"1\" is no approval",
         {{taskKey, valid}, {approvalKey, QStringLiteral("yes")}},
         {kTask},
         0},
        {"a malformed task id opens nothing", {{taskKey, QStringLiteral("task-42")}}, {}, 0},
        {"no user info opens nothing", {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No connection was opened under this name, so the notifier has no bus; `open()` works
        // from the user info alone.
        Notifier notifier{QDBusConnection(QStringLiteral("no-bus"))};
        std::vector<UUID> tasks;
        int approvals = 0;
        notifier.setOnOpenTask([&](const UUID &id) { tasks.push_back(id); });
        notifier.setOnOpenApprovals([&] { ++approvals; });
        notifier.open(c.userInfo);
        // Still empty straight after `open()`: the handler must not run inside the call.
        EXPECT_TRUE(tasks.empty());
        EXPECT_EQ(approvals, 0);
        // Rows that expect nothing offer no effect to wait for, so each row lets the queued turn
        // pass and then compares.
        NotifierOnPrivateBus::settle();
        EXPECT_EQ(tasks, c.tasks);
        EXPECT_EQ(approvals, c.approvals);
    }
}

TEST(Notifier, AClickBeforeTheHandlersAreSetLeadsNowhere)
{
    Notifier notifier{QDBusConnection(QStringLiteral("no-bus"))};
    notifier.open({{QStringLiteral("taskID"), QString::fromStdString(kTask.string())}});
    // Lets the click's turn pass while no handler is set. Without this step the handler below
    // would be set in time and the task would open.
    NotifierOnPrivateBus::settle();
    std::vector<UUID> tasks;
    notifier.setOnOpenTask([&](const UUID &id) { tasks.push_back(id); });
    // A second pass shows that the click was not kept for a handler set later.
    NotifierOnPrivateBus::settle();
    EXPECT_TRUE(tasks.empty());
}
