// The ask panel's message box and actions over a real chat model on the real road (engine,
// companion session, loopback model server): what Return, the buttons and the shortcut do to the
// conversation, and what the row shows while a request runs or dictation writes.

#include "OndrixApp/Views/Chat/AskInputArea.h"
#include "OndrixApp/Views/Chat/MessageBox.h"
#include "tests/support/ChatHarness.h"
#include "tests/support/ReplyStream.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using test::ReplyStream;

// The area as an active window of its own.
struct ShownArea
{
    explicit ShownArea(ChatModel &chat) : area(chat)
    {
        area.resize(436, area.sizeHint().height());
        area.show();
        area.activateWindow();
        // This is EXPECT and not ASSERT because a fatal assertion returns from the function, which
        // a constructor does not allow. A window that never becomes active is recorded as a
        // failure and the test still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
        area.messageBox()->setFocus();
    }

    // Looks the button up by object name anywhere below the area, and gives null when no child has
    // that name. Most tests use the result unchecked, so a renamed button crashes them instead of
    // failing politely.
    QToolButton *button(const char *name) const
    {
        return area.findChild<QToolButton *>(QString::fromLatin1(name));
    }

    MessageBox &box() const { return *area.messageBox(); }

    // Holds a reference to the chat model, so each test declares its harness before its ShownArea:
    // locals are destroyed in reverse order, and the area goes first.
    AskInputArea area;
};

} // namespace

TEST(AskInputArea, ReturnSendsTheTypedRequestAndTurnsTheScreenToggleOff)
{
    test::ChatHarness h;
    // Both replies are queued before anything is sent; the first request takes the first one. The
    // indexes given to requestHadImage below count requests in the same order, from 0.
    h.model.enqueueStream(ReplyStream().text("A picture of cyan.").sse());
    h.model.enqueueStream(ReplyStream().text("Still cyan.").sse());
    ShownArea shown(*h.chat);

    QTest::mouseClick(shown.button(AskInputArea::kScreenButton), Qt::LeftButton);
    EXPECT_TRUE(h.chat->attachScreen());
    QTest::keyClicks(&shown.box(), QStringLiteral("What is this?"));
    // Typing reaches the model key by key, before anything is sent.
    EXPECT_EQ(h.chat->input(), QStringLiteral("What is this?"));
    QTest::keyClick(&shown.box(), Qt::Key_Return);
    // Checked before waiting for the reply: the toggle and the box are reset by the sending
    // itself, not by the end of the request.
    EXPECT_FALSE(h.chat->attachScreen());
    EXPECT_FALSE(shown.button(AskInputArea::kScreenButton)->isChecked());
    EXPECT_EQ(shown.box().toPlainText(), QString());
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_TRUE(h.requestHadImage(0));
    ASSERT_FALSE(h.chat->items().empty());
    EXPECT_TRUE(h.chat->items()[0].screenshot);

    // The next one goes without, through the send button.
    QTest::keyClicks(&shown.box(), QStringLiteral("And now?"));
    QTest::mouseClick(shown.button(AskInputArea::kSendButton), Qt::LeftButton);
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_FALSE(h.requestHadImage(1));
}

TEST(AskInputArea, ReturnWithOnlySpacesDoesNothingAndKeepsTheText)
{
    test::ChatHarness h;
    ShownArea shown(*h.chat);
    QTest::keyClicks(&shown.box(), QStringLiteral("   "));
    EXPECT_FALSE(shown.button(AskInputArea::kSendButton)->isEnabled());
    EXPECT_FALSE(shown.button(AskInputArea::kBackgroundButton)->isEnabled());
    // Return is swallowed here as well: the text stays exactly three spaces, with no line break
    // added.
    QTest::keyClick(&shown.box(), Qt::Key_Return);
    EXPECT_EQ(shown.box().toPlainText(), QStringLiteral("   "));
    EXPECT_TRUE(h.chat->items().empty());
    EXPECT_FALSE(h.chat->isRunning());
}

TEST(AskInputArea, ShiftReturnStartsALineAndTheBoxGrowsUpToSixLines)
{
    test::ChatHarness h;
    ShownArea shown(*h.chat);
    MessageBox &box = shown.box();
    EXPECT_EQ(box.shownLines(), 1);
    const int oneLine = box.height();
    QTest::keyClicks(&box, QStringLiteral("first"));
    for (int line = 2; line <= 8; ++line) {
        QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&box, QStringLiteral("line"));
        // With line = 2 the box must show 2 lines; once line passes kMaximumLines the expected
        // count stays at that maximum while the text keeps growing.
        EXPECT_EQ(box.shownLines(), std::min(line, MessageBox::kMaximumLines));
    }
    // Ties the line count to real size: a box that reported more lines without getting taller
    // would fail here.
    EXPECT_GT(box.height(), oneLine * 4);
    EXPECT_TRUE(h.chat->input().startsWith(QStringLiteral("first\nline\n")));
    EXPECT_TRUE(h.chat->items().empty());
}

TEST(AskInputArea, BackgroundIsOfferedForNewLinesButStartsNothing)
{
    test::ChatHarness h;
    ShownArea shown(*h.chat);
    QToolButton *background = shown.button(AskInputArea::kBackgroundButton);
    struct Case
    {
        QString input;
        bool enabled;
    };
    // Spaces and tabs alone leave the button disabled, but line breaks count as content, so "\n\n"
    // enables it. The text is set on the model this time, which also checks the way from model to
    // box.
    for (const Case &c : {Case{QStringLiteral(" \t "), false}, Case{QStringLiteral("\n\n"), true},
                          Case{QStringLiteral(" x "), true}, Case{QString(), false}}) {
        SCOPED_TRACE(c.input.toStdString());
        h.chat->setInput(c.input);
        EXPECT_EQ(shown.box().toPlainText(), c.input);
        EXPECT_EQ(background->isEnabled(), c.enabled);
    }
    // The loop ended with an empty input and so a disabled button, which ignores clicks. Setting
    // the line breaks again makes the click below a real one.
    h.chat->setInput(QStringLiteral("\n\n"));
    QTest::mouseClick(background, Qt::LeftButton);
    EXPECT_EQ(h.chat->input(), QStringLiteral("\n\n"));
    EXPECT_TRUE(h.chat->items().empty());
}

TEST(AskInputArea, WhileARequestRunsStopTakesSendsPlaceAndTheAnswerActionsHide)
{
    test::ChatHarness h;
    h.model.enqueueStream(ReplyStream().text("First answer").sse());
    auto rest = std::make_shared<test::Pause>();
    // The second reply is held partway, so the request is still running while the buttons are
    // examined.
    h.model.enqueue(ReplyStream().text(std::vector<std::string>{"Work", "ing"}).heldAt(rest, 3));
    ShownArea shown(*h.chat);
    QToolButton *send = shown.button(AskInputArea::kSendButton);
    QToolButton *stop = shown.button(AskInputArea::kStopButton);
    QToolButton *copy = shown.button(AskInputArea::kCopyButton);
    QToolButton *insert = shown.button(AskInputArea::kInsertButton);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(stop->isVisible());

    h.chat->send(QStringLiteral("One"));
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(insert->isVisible());

    h.chat->send(QStringLiteral("Two"));
    // Waits for the second exchange to show up in the conversation; waiting for idle would not
    // work, as the held reply cannot finish.
    ASSERT_TRUE(h.waitFor([&] { return h.chat->items().size() == 4; }));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_FALSE(send->isVisible());
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(insert->isVisible());
    shown.area.grab().save(qttest::outputPath(QStringLiteral("input-area-running.png")));

    QTest::keyClick(&shown.box(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(h.waitUntilIdle());
    // Released only after the chat is idle, so it was the shortcut that ended the request and not
    // the reply running out. The answer therefore stays "Work", without "ing".
    rest->release();
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(send->isVisible());
    // The newest answer, the stopped one, is offered.
    EXPECT_TRUE(copy->isVisible());
    QSignalSpy inserted(&shown.area, &AskInputArea::insertRequested);
    QTest::mouseClick(insert, Qt::LeftButton);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][0].toString(), QStringLiteral("Work"));
    shown.area.grab().save(qttest::outputPath(QStringLiteral("input-area-answer.png")));
}

TEST(AskInputArea, CopyPutsTheAnswerOnTheClipboardAndTheCompanionSaysCopied)
{
    test::ChatHarness h;
    h.model.enqueueStream(ReplyStream().text("The **answer**").sse());
    ShownArea shown(*h.chat);
    // A known text goes in first, so a match afterwards can only come from the Copy button.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    h.chat->send(QStringLiteral("Ask"));
    ASSERT_TRUE(h.waitUntilIdle());
    h.time.advance(2);

    QTest::mouseClick(shown.button(AskInputArea::kCopyButton), Qt::LeftButton);
    // The Markdown source is copied, asterisks included, not the rendered text.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("The **answer**"));
    EXPECT_EQ(h.companion.mode(), CompanionMode::done());
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Copied"));
    // The harness clock is moved by hand around kCopiedSeconds (1.5): at 1.49 the bubble is still
    // there, and 0.02 later, at 1.51, it is gone.
    h.time.advance(1.49);
    EXPECT_EQ(h.companion.bubble(), QStringLiteral("Copied"));
    h.time.advance(0.02);
    EXPECT_EQ(h.companion.mode(), CompanionMode::idle());
    EXPECT_EQ(h.companion.bubble(), QString());
}

TEST(AskInputArea, WhileDictationWritesTheBoxSaysListeningAndTheButtonStop)
{
    test::ChatHarness h;
    ShownArea shown(*h.chat);
    QToolButton *dictate = shown.button(AskInputArea::kDictateButton);
    EXPECT_EQ(shown.box().placeholderText(),
              QStringLiteral("Ask anything, or tell Ondrix what to do\u2026"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Dictate"));

    h.chat->setDictating(true);
    EXPECT_EQ(shown.box().placeholderText(), QStringLiteral("Listening\u2026"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Stop"));
    shown.area.grab().save(qttest::outputPath(QStringLiteral("input-area-dictating.png")));
    QSignalSpy requested(&shown.area, &AskInputArea::dictationRequested);
    // The click only emits the request. Dictation ends when the model is told so, which the test
    // does itself below.
    QTest::mouseClick(dictate, Qt::LeftButton);
    EXPECT_EQ(requested.size(), 1);

    h.chat->setDictating(false);
    EXPECT_EQ(dictate->text(), QStringLiteral("Dictate"));
}

TEST(AskInputArea, EveryButtonSaysWhatItDoes)
{
    test::ChatHarness h;
    ShownArea shown(*h.chat);
    const std::pair<const char *, const char *> tips[] = {
        {AskInputArea::kSendButton, "Send (Return)"},
        {AskInputArea::kStopButton, "Stop"},
        {AskInputArea::kScreenButton, "Include a screenshot of your screen with the next message"},
        {AskInputArea::kDictateButton, "Dictate into the message box"},
        {AskInputArea::kCopyButton, ""},
        {AskInputArea::kInsertButton, "Paste the answer into the app you were using"},
        {AskInputArea::kBackgroundButton, "Run this request as a background task"},
    };
    for (const auto &[name, tip] : tips) {
        SCOPED_TRACE(name);
        // Fatal, because the next line dereferences the button. The trace above names the one that
        // is missing.
        ASSERT_NE(shown.button(name), nullptr);
        // Compared exactly, so the empty entry for Copy requires that button to have no tooltip.
        EXPECT_EQ(shown.button(name)->toolTip().toStdString(), tip);
    }
}
