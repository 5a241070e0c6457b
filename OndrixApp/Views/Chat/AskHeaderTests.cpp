// The ask panel's header over a real chat model on the real road: the spinner follows the run,
// Ctrl+N starts a new conversation also mid-request, each icon button says and asks for what it
// does, and the model menu names the selected model and reports a choice.

#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/AskHeader.h"
#include "tests/support/ChatHarness.h"
#include "tests/support/ReplyStream.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using test::ReplyStream;

// Shows a header in an active window, which key presses for a shortcut need. The chat must outlive
// it, so the tests declare the harness first.
struct ShownHeader
{
    explicit ShownHeader(ChatModel &chat) : header(chat)
    {
        header.resize(460, header.sizeHint().height());
        header.show();
        header.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&header));
    }

    QToolButton *button(const char *name) const
    {
        return header.findChild<QToolButton *>(QString::fromLatin1(name));
    }

    AskHeader header;
};

} // namespace

TEST(AskHeader, TheSpinnerShowsExactlyWhileARequestRuns)
{
    test::ChatHarness h;
    // The first reply is held until the pause is released, so the run cannot end on its own while
    // the spinner is checked.
    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Work", "ing"}).heldAt(rest, 3));
    h.model.enqueueStream(ReplyStream().text("Quick").sse());
    ShownHeader shown(*h.chat);
    EXPECT_FALSE(shown.header.spinner()->isVisible());

    h.chat->send(QStringLiteral("Slow"));
    // No wait before this check: the running state must change within send() itself.
    EXPECT_TRUE(shown.header.spinner()->isVisible());
    shown.header.grab().save(qttest::outputPath(QStringLiteral("header-running.png")));
    h.chat->stop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_FALSE(shown.header.spinner()->isVisible());
    // Released only after the spinner has gone, which shows that stop() ended the run and not the
    // reply.
    rest->release();

    // The second request ends by itself and covers the other way a run finishes.
    h.chat->send(QStringLiteral("Quick"));
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_FALSE(shown.header.spinner()->isVisible());
}

TEST(AskHeader, CtrlNStartsANewConversationAlsoWhileARequestRuns)
{
    test::ChatHarness h;
    auto rest = std::make_shared<test::Pause>();
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Work", "ing"}).heldAt(rest, 3));
    ShownHeader shown(*h.chat);
    h.chat->send(QStringLiteral("Slow"));
    // Waits until the request has put its two items into the list; otherwise the list could be
    // empty before the shortcut has done anything.
    ASSERT_TRUE(h.waitFor([&] { return h.chat->items().size() == 2; }));

    // A shortcut presses its button as a click would, a moment later.
    QTest::keyClick(&shown.header, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(h.waitFor([&] { return h.chat->items().empty(); }));
    ASSERT_TRUE(h.waitUntilIdle());
    rest->release();
    // Looked at again after the release: the abandoned reply must not bring items back.
    EXPECT_TRUE(h.chat->items().empty());
}

TEST(AskHeader, EachIconButtonSaysWhatItDoesAndAsksForIt)
{
    test::ChatHarness h;
    ShownHeader shown(*h.chat);
    shown.header.grab().save(qttest::outputPath(QStringLiteral("header.png")));
    struct Case
    {
        const char *button;
        const char *tip;
        // Null for the button that acts on the chat model itself and emits no signal of the
        // header.
        void (AskHeader::*signal)();
    };
    const Case cases[] = {
        {AskHeader::kHomeButton, "What can Ondrix do? (opens Ondrix Home)",
         &AskHeader::showHomeRequested},
        {AskHeader::kNewConversationButton, "New conversation (Ctrl+N)", nullptr},
        {AskHeader::kTasksButton, "Background tasks", &AskHeader::showTasksRequested},
        {AskHeader::kAutomationsButton, "Automations", &AskHeader::showAutomationsRequested},
        {AskHeader::kSettingsButton, "Settings", &AskHeader::showSettingsRequested},
        {AskHeader::kCloseButton, "Close (Esc)", &AskHeader::closeRequested},
    };
    // Left to right, in this order, after the title.
    int x = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton *button = shown.button(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip().toStdString(), c.tip);
        EXPECT_EQ(button->size(), QSize(22, 22));
        // Strictly growing positions prove the order; each button is compared with the one before
        // it.
        EXPECT_GT(button->x(), x);
        x = button->x();
        if (!c.signal)
            continue;
        // A new spy for each button, so the count of 1 belongs to this click alone.
        QSignalSpy spy(&shown.header, c.signal);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(spy.size(), 1);
    }
}

TEST(AskHeader, TheModelMenuNamesTheSelectionAndReportsAChoice)
{
    test::ChatHarness h;
    ShownHeader shown(*h.chat);
    const ModelInfo opus = ModelCatalog::info("claude-opus-5");
    const ModelInfo local = ModelCatalog::info("local:qwen3:8b");
    // The selected id is not in the list, yet the button still names it. The menu is grouped:
    // though the local model is passed first, it comes third, below "Free".
    shown.header.setModels({local, opus}, "openai:gpt-4.1");
    EXPECT_EQ(shown.header.modelButton()->text(), QStringLiteral("gpt-4.1"));
    const QList<QAction *> actions = shown.header.modelMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Claude Opus 5"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Free"));

    QSignalSpy chosen(&shown.header, &AskHeader::modelChosen);
    // trigger() fires the action without opening the menu.
    actions[2]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<std::string>(), "local:qwen3:8b");
}
