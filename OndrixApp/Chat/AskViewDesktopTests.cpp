// The ask panel's view on a private desktop (scripts/with-desktop), driven from outside as a
// person would: xdotool types and clicks, xclip reads the clipboard. The application model hosts
// the view in its panel; the model service is a loopback fake. While we own the clipboard our
// event loop must run to serve it, so every outside program runs with the loop going.

#include "OndrixApp/Chat/ActivitySpinner.h"
#include "OndrixApp/Chat/AskHeader.h"
#include "OndrixApp/Chat/AskInputArea.h"
#include "OndrixApp/Chat/MessageBox.h"
#include "OndrixApp/Companion/CompanionState.h"
#include "tests/support/AskPanelHarness.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QToolButton>
#include "tests/support/ClipboardServing.h" // Xlib
// clang-format on

using namespace ondrix;
using ondrix::test::ReplyStream;
using ondrix::test::runServing;
using ondrix::test::ScriptedReply;

namespace {

// A text reply in two pieces, the second held until `rest` is released.
ScriptedReply heldReply(const std::shared_ptr<test::Pause> &rest)
{
    const std::vector<std::string> events =
        ReplyStream().text(std::vector<std::string>{"Hello", " from Ondrix."}).events();
    ScriptedReply reply = ScriptedReply::streamed().header("content-type", "text/event-stream");
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i == 3)
            reply.pause(rest);
        reply.write(events[i]);
    }
    return reply;
}

int xdotool(const QStringList &arguments)
{
    return runServing(QStringLiteral("xdotool"), arguments).exitCode;
}

} // namespace

TEST(AskViewDesktop, ATypedRequestStreamsWithTheSpinnerAndCopyHandsTheAnswerToOtherPrograms)
{
    test::AskPanelHarness h;
    auto rest = std::make_shared<test::Pause>();
    h.modelServer.enqueue(heldReply(rest));
    ChatModel &chat = h.model->chat();
    // What the application model's showAsk does: the panel in front, the box focused.
    h.show();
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
    h.save(QStringLiteral("desktop-answer"));

    // Copy, clicked where a person would click it.
    auto *copy = h.view->inputArea()->findChild<QToolButton *>(
        QString::fromLatin1(AskInputArea::kCopyButton));
    ASSERT_TRUE(h.waitFor([&] { return copy->isVisible(); }));
    const QPoint centre = copy->mapToGlobal(copy->rect().center());
    ASSERT_EQ(
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}),
        0);
    ASSERT_TRUE(
        h.waitFor([&] { return h.model->companion().bubble() == QStringLiteral("Copied"); }));
    const test::Finished clipboard =
        runServing(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-o")});
    EXPECT_EQ(clipboard.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(clipboard.output), QStringLiteral("Hello from Ondrix."));

    // Escape hides the panel; the conversation stays.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(h.waitFor([&] { return !h.model->askPanel().isVisible(); }));
    EXPECT_EQ(chat.items().size(), 2u);
}
