// The ask panel's view on a private desktop (scripts/with-desktop), driven from outside as a
// person would: a zenity entry is the application the user works in, xdotool types and clicks,
// xclip reads the clipboard. The application model hosts the view in its panel; the model
// service is a loopback fake. While we own the clipboard our event loop must run to serve it, so
// every outside program runs with the loop going.

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/FrontmostTracker.h"
#include "OndrixApp/Services/TextInserter.h"
#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/AskHeader.h"
#include "OndrixApp/Views/Chat/AskInputArea.h"
#include "OndrixApp/Views/Chat/MessageBox.h"
#include "tests/support/AskPanelHarness.h"
#include "tests/support/StartedFrontmostTracker.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QToolButton>
#include "tests/support/ClipboardServing.h" // Xlib
// clang-format on

#include <chrono>

using namespace ondrix;
using ondrix::test::ReplyStream;
using ondrix::test::runServing;

namespace {

int xdotool(const QStringList &arguments)
{
    return runServing(QStringLiteral("xdotool"), arguments).exitCode;
}

// Clicks the middle of `button` with the desktop's pointer. The point is taken within the
// button's window as the X server has it: just after a window is shown Qt may still hold an
// outdated position for it.
int click(const QWidget &button)
{
    const QWidget *window = button.window();
    const QPoint centre = button.mapTo(window, button.rect().center());
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                    QString::number(window->winId()), QStringLiteral("--sync"),
                    QString::number(centre.x()), QString::number(centre.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(AskViewDesktop, AnAnswerTypedForStreamsIsCopiedAndLandsInTheEntryTheUserWasIn)
{
    // The inserter is the desktop's until the test takes the paste away.
    auto cannotPaste = std::make_shared<bool>(false);
    test::AppModelHarness::Options options;
    options.insertText = [cannotPaste](const QString &text, bool restoreClipboard) {
        return !*cannotPaste && TextInserter::insert(text, restoreClipboard);
    };
    test::AskPanelHarness h(options);
    FrontmostTracker &tracker = test::startedFrontmostTracker();
    auto rest = std::make_shared<test::Pause>();
    h.modelServer.enqueue(
        ReplyStream().text(std::vector<std::string>{"Hello", " from Ondrix."}).heldAt(rest, 3));
    ChatModel &chat = h.model->chat();
    AskPanel &panel = h.views->askPanel();

    // The user works in an entry, then calls the panel up beside the pointer.
    QProcess entry;
    entry.start(QStringLiteral("zenity"),
                {QStringLiteral("--entry"), QStringLiteral("--title=OndrixAskTarget"),
                 QStringLiteral("--text=Answer here")});
    ASSERT_EQ(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                       QStringLiteral("^OndrixAskTarget$"), QStringLiteral("windowactivate"),
                       QStringLiteral("--sync")}),
              0);
    ASSERT_TRUE(h.waitFor([&] { return tracker.lastExternalPID() == entry.processId(); }));
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("700"),
                       QStringLiteral("300")}),
              0);
    h.model->showAsk(false);
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    MessageBox *box = h.view->inputArea()->messageBox();
    ASSERT_TRUE(h.waitFor([&] { return box->hasFocus(); }));

    ASSERT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                       QStringLiteral("Hi")}),
              0);
    ASSERT_TRUE(h.waitFor([&] { return chat.input() == QStringLiteral("Hi"); }));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);

    // The answer streams in, the spinner turning until it is done.
    ASSERT_TRUE(h.waitFor([&] { return chat.items().size() == 2; }));
    EXPECT_EQ(chat.items()[0].text, "Hi");
    EXPECT_EQ(chat.items()[1].text, "Hello");
    EXPECT_TRUE(h.view->header()->spinner()->isVisible());
    EXPECT_EQ(box->toPlainText(), QString());
    rest->release();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(chat.items()[1].text, "Hello from Ondrix.");
    EXPECT_FALSE(h.view->header()->spinner()->isVisible());
    // The panel grew for the conversation.
    EXPECT_TRUE(h.waitFor([&] { return panel.height() == 560; }));
    h.save(QStringLiteral("desktop-answer"));

    // Copy, clicked where a person would click it.
    auto *copy = h.view->inputArea()->findChild<QToolButton *>(
        QString::fromLatin1(AskInputArea::kCopyButton));
    auto *insert = h.view->inputArea()->findChild<QToolButton *>(
        QString::fromLatin1(AskInputArea::kInsertButton));
    ASSERT_TRUE(h.waitFor([&] { return copy->isVisible() && insert->isVisible(); }));
    ASSERT_EQ(click(*copy), 0);
    ASSERT_TRUE(
        h.waitFor([&] { return h.model->companion().bubble() == QStringLiteral("Copied"); }));
    EXPECT_TRUE(panel.isVisible());
    const test::Finished clipboard =
        runServing(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-o")});
    EXPECT_EQ(clipboard.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(clipboard.output), QStringLiteral("Hello from Ondrix."));
    h.time.advance(AskInputArea::kCopiedSeconds);

    // Insert hides the panel, brings the entry back and pastes the answer into it.
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        test::ContentRequests requests(display);
        ASSERT_EQ(click(*insert), 0);
        ASSERT_TRUE(h.waitFor([&] { return !panel.isVisible(); }));
        ASSERT_TRUE(h.waitFor([&] {
            return tracker.frontmost() && tracker.frontmost()->processID == entry.processId();
        }));
        h.time.advance(AppModel::kInsertDelaySeconds);
        ASSERT_TRUE(h.waitFor([&] { return requests.served > 0; }));
    }
    XCloseDisplay(display);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(h.waitFor([&] { return entry.state() == QProcess::NotRunning; }));
    EXPECT_EQ(entry.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(entry.readAllStandardOutput()),
              QStringLiteral("Hello from Ondrix.\n"));
    EXPECT_TRUE(h.model->companion().bubble().isEmpty());
    // The clipboard is put back before going on.
    qttest::processEventsFor(std::chrono::milliseconds(TextInserter::kRestoreDelayMilliseconds));

    // When the paste cannot be sent, the answer is only copied and the companion says so for
    // four seconds; the conversation is still there.
    *cannotPaste = true;
    h.model->showAsk(false);
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow() && insert->isVisible(); }));
    ASSERT_EQ(click(*insert), 0);
    ASSERT_TRUE(h.waitFor([&] { return !panel.isVisible(); }));
    // A person cannot call the panel back before the desktop has taken the keyboard from it;
    // Qt asks for the keyboard only for a window it does not believe it still has.
    ASSERT_TRUE(h.waitFor([&] { return QGuiApplication::focusWindow() != panel.windowHandle(); }));
    h.time.advance(AppModel::kInsertDelaySeconds);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::done());
    EXPECT_EQ(h.model->companion().bubble(),
              QStringLiteral("Copied — inserting it needs the X server's XTEST extension"));
    h.time.advance(AppModel::kInsertCopiedSeconds - 0.01);
    EXPECT_EQ(h.model->companion().bubble(),
              QStringLiteral("Copied — inserting it needs the X server's XTEST extension"));
    h.time.advance(0.02);
    EXPECT_EQ(h.model->companion().mode(), CompanionMode::idle());
    EXPECT_TRUE(h.model->companion().bubble().isEmpty());
    EXPECT_EQ(chat.items().size(), 2u);

    // Escape hides the panel; the conversation stays.
    h.model->showAsk(false);
    ASSERT_TRUE(h.waitFor([&] { return panel.isActiveWindow(); }));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(h.waitFor([&] { return !panel.isVisible(); }));
    EXPECT_EQ(chat.items().size(), 2u);
}
