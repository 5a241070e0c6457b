// The ask panel's commands offscreen, on a model over a real engine: where the panel opens and
// grows, when losing the focus hides it, the ask shortcut, and prepared requests.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ReplyStream.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;
using test::ask;

namespace {

// A reply that starts streaming and then holds until released: the turn keeps running.
std::shared_ptr<test::Pause> holdNextReply(test::FakeMessagesServer &server)
{
    auto pause = std::make_shared<test::Pause>();
    server.enqueue(test::ScriptedReply::streamed(200)
                       .header("content-type", "text/event-stream")
                       .pause(pause)
                       .write(test::ReplyStream().text("Done.").sse()));
    return pause;
}

// Another application's window taking the focus from the panel.
class OtherApplication
{
public:
    void activate()
    {
        m_window.show();
        m_window.activateWindow();
    }

private:
    QWidget m_window;
};

} // namespace

TEST(AppModelAskPanel, OpensBesideThePointerAndFocusesTheInput)
{
    AppModelHarness h;
    AskPanel &panel = h.views->askPanel();
    QSignalSpy focus(AppEvents::shared(), &AppEvents::ondrixFocusInput);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Right of and below the pointer, 14 points away; the empty panel is as high as its view
    // asks, within 140 to 520.
    const int fitting = std::clamp(panel.contentView()->sizeHint().height(), 140, 520);
    ASSERT_LT(fitting, 520);
    QCursor::setPos(screen.topLeft() + QPoint(100, 100));
    h.model->showAsk(false);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.geometry(), QRect(screen.topLeft() + QPoint(114, 114), QSize(460, fitting)));
    EXPECT_EQ(focus.count(), 1);
    EXPECT_FALSE(h.model->chat().attachScreen());

    // Near the bottom right corner: to the left of and above the pointer.
    QCursor::setPos(screen.bottomRight() - QPoint(20, 20));
    h.model->showAsk(true);
    const QRect corner = panel.geometry();
    EXPECT_EQ(QPoint(corner.x() + corner.width(), corner.y() + corner.height()),
              screen.bottomRight() - QPoint(20 + 14, 20 + 14));
    EXPECT_TRUE(h.model->chat().attachScreen());
    EXPECT_EQ(focus.count(), 2);

    // An unset flag leaves the screenshot armed.
    h.model->showAsk(false);
    EXPECT_TRUE(h.model->chat().attachScreen());
}

TEST(AppModelAskPanel, AConversationKeepsItsPlaceAndTheCompactPanelGrowsFromItsTop)
{
    AppModelHarness h;
    AskPanel &panel = h.views->askPanel();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(screen.topLeft() + QPoint(100, 40));
    h.model->showAsk(false);
    const QRect compact = panel.geometry();
    ASSERT_EQ(compact.height(), panel.contentView()->sizeHint().height());
    ASSERT_LT(compact.height(), 500);

    const std::shared_ptr<test::Pause> reply = holdNextReply(h.modelServer);
    h.model->chat().send(QStringLiteral("hello"));
    ASSERT_FALSE(h.model->chat().items().empty());

    // Once the conversation has items the panel grows to 560, keeping its top edge: its view
    // asks for that as the first item arrives, and the panel moves there in steps. Asking again,
    // during the growth or after it, changes nothing.
    const QRect grown(compact.topLeft(), QSize(460, 560));
    EXPECT_NE(panel.geometry(), grown);
    h.model->growAskPanelIfNeeded();
    ASSERT_TRUE(h.waitFor([&] { return panel.geometry() != compact; }));
    ASSERT_TRUE(h.waitFor([&] { return panel.geometry() == grown; }));
    h.model->growAskPanelIfNeeded();
    EXPECT_EQ(panel.geometry(), grown);

    // Shown again while it shows the conversation: it stays where the user has it.
    panel.move(panel.pos() + QPoint(50, 10));
    const QRect moved = panel.geometry();
    QCursor::setPos(screen.topLeft() + QPoint(300, 30));
    h.model->showAsk(false);
    EXPECT_EQ(panel.geometry(), moved);

    // Hidden, it opens beside the pointer again, as tall as the conversation needs.
    panel.hide();
    h.model->showAsk(false);
    EXPECT_EQ(panel.geometry(), QRect(screen.topLeft() + QPoint(314, 44), QSize(460, 560)));
    reply->release();
}

TEST(AppModelAskPanel, APanelHiddenWhileItGrowsOpensAtItsFullSizeAndStaysThere)
{
    AppModelHarness h;
    AskPanel &panel = h.views->askPanel();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(screen.topLeft() + QPoint(100, 40));
    h.model->showAsk(false);
    const std::shared_ptr<test::Pause> reply = holdNextReply(h.modelServer);
    h.model->chat().send(QStringLiteral("hello"));
    ASSERT_NE(panel.height(), 560);

    // Hidden and shown again before the growth has ended: the growth may not pull the panel
    // back to where it was.
    panel.hide();
    QCursor::setPos(screen.topLeft() + QPoint(300, 30));
    h.model->showAsk(false);
    const QRect placed(screen.topLeft() + QPoint(314, 44), QSize(460, 560));
    EXPECT_EQ(panel.geometry(), placed);
    QTest::qWait(2 * AppViews::kAskPanelGrowthMilliseconds);
    EXPECT_EQ(panel.geometry(), placed);
    reply->release();
}

TEST(AppModelAskPanel, LosingTheFocusHidesThePanelUnlessWorkIsUnderWay)
{
    struct Case
    {
        const char *name;
        std::function<std::shared_ptr<test::Pause>(AppModelHarness &)> arrange;
        bool staysUp;
    };
    const Case cases[] = {
        {"nothing under way", [](AppModelHarness &) { return nullptr; }, false},
        {"an answer streams",
         [](AppModelHarness &h) {
             auto reply = holdNextReply(h.modelServer);
             h.model->chat().send(QStringLiteral("hello"));
             return reply;
         },
         true},
        {"an approval card waits",
         [](AppModelHarness &h) {
             ask(h.approvals, std::nullopt);
             return nullptr;
         },
         true},
        {"dictation is active",
         [](AppModelHarness &h) {
             h.model->toggleDictation(false);
             return nullptr;
         },
         true},
        {"only a background task's approval waits",
         [](AppModelHarness &h) {
             ask(h.approvals, UUID::random());
             return nullptr;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelHarness h;
        AskPanel &panel = h.views->askPanel();
        h.model->showAsk(false);
        ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
        const std::shared_ptr<test::Pause> reply = c.arrange(h);

        OtherApplication other;
        other.activate();
        ASSERT_TRUE(h.waitFor([&] { return !panel.isActiveWindow(); }));
        EXPECT_EQ(panel.isVisible(), c.staysUp);
        if (reply)
            reply->release();
    }
}

TEST(AppModelAskPanel, TheAskShortcutHidesAnActivePanelAndBringsAnInactiveOneForward)
{
    AppModelHarness h;
    AskPanel &panel = h.views->askPanel();

    h.model->toggleAsk();
    EXPECT_TRUE(panel.isVisible());
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    h.model->toggleAsk();
    EXPECT_FALSE(panel.isVisible());
    // A desktop hands the focus on when the panel goes; the offscreen platform leaves it on the
    // hidden panel, where a new activation would not take.
    OtherApplication other;
    other.activate();

    // Visible but not active (an answer streams while the user works elsewhere): forward.
    h.model->toggleAsk();
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    const std::shared_ptr<test::Pause> reply = holdNextReply(h.modelServer);
    h.model->chat().send(QStringLiteral("hello"));
    other.activate();
    ASSERT_TRUE(h.waitFor([&] { return !panel.isActiveWindow(); }));
    ASSERT_TRUE(panel.isVisible());
    h.model->toggleAsk();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    reply->release();
}

TEST(AppModelAskPanel, APreparedRequestIsSentOnlyWhenAskedAndTheModelCanAnswer)
{
    struct Case
    {
        const char *name;
        bool keyStored;
        bool send;
        bool sent;
    };
    const Case cases[] = {
        {"send with a key", true, true, true},
        {"send without a key for the remote model", false, true, false},
        {"prefill with a key", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModelHarness::Options options;
        if (!c.keyStored)
            options.keys.clear();
        AppModelHarness h(options);
        const QString text = QStringLiteral("Summarise my day");
        h.model->tryRequest(text, true, c.send);
        EXPECT_TRUE(h.views->askPanel().isVisible());
        EXPECT_TRUE(h.model->chat().attachScreen());
        if (c.sent) {
            ASSERT_TRUE(h.waitFor([&] { return !h.model->chat().items().empty(); }));
            EXPECT_TRUE(h.model->chat().input().isEmpty());
            h.model->chat().stop();
            EXPECT_TRUE(h.waitFor([&] { return !h.model->chat().isRunning(); }));
        } else {
            ASSERT_TRUE(h.waitFor([&] { return h.model->chat().input() == text; }));
            EXPECT_TRUE(h.model->chat().items().empty());
            EXPECT_TRUE(h.modelServer.requests().empty());
        }
    }
}

TEST(AppModelAskPanel, DictationTogglesIntoTheChatOrTheFrontApplicationAndMarksItsStep)
{
    AppModelHarness h;
    DictationController &dictation = h.model->dictation();

    h.model->toggleDictation(true);
    EXPECT_TRUE(dictation.isActive());
    ASSERT_TRUE(h.waitFor([&] { return h.model->chat().isDictating(); }));
    ASSERT_TRUE(h.waitFor(
        [&] { return h.engine->settings()->current().completedGuideSteps.contains("dictate"); }));
    h.model->toggleDictation(true);
    ASSERT_TRUE(h.waitFor([&] { return !dictation.isActive(); }));

    // Into the application in front: the chat's input is left alone.
    ASSERT_TRUE(h.waitFor([&] { return !h.model->companion().canCancelDictation(); }));
    h.model->toggleDictation(false);
    EXPECT_TRUE(dictation.isActive());
    EXPECT_FALSE(h.model->chat().isDictating());
    h.model->toggleDictation(false);
    EXPECT_TRUE(h.waitFor([&] { return !dictation.isActive(); }));
}

TEST(AppModelAskPanel, TheModelGoesAwayWhileItsPanelHasTheFocus)
{
    // Destroying the active panel deactivates it on the way out, after the model let go of it.
    // The views go first, as in the program: they call the model while they take its surfaces
    // back.
    AppModelHarness h;
    h.model->showAsk(false);
    ASSERT_TRUE(h.waitFor([&] { return h.views->askPanel().isActiveWindow(); }));
    h.views.reset();
    h.model.reset();
}
