// The transcript list over a real chat model on the real road (engine, companion session and a
// loopback model server): rows follow the transcript in place, and the list keeps its end in
// view after every change.

#include "OndrixApp/Views/Chat/ChatItemView.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/MessageList.h"
#include "OndrixCore/Agent/ToolRegistry.h"
#include "tests/support/ChatHarness.h"
#include "tests/support/FakeModelConversation.h"
#include "tests/support/FakeTools.h"
#include "tests/support/ReplyStream.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <latch>

using namespace ondrix;

namespace {

using test::ReplyStream;
using test::ScriptedReply;

// A streamed reply that opens with text and waits for the test before each piece of the text
// after the first.
struct PausedReply
{
    ScriptedReply reply;
    std::vector<std::shared_ptr<test::Pause>> pauses; // before pieces 2, 3, ...
};

// Gives one pause fewer than there are pieces, so a text of a single piece runs without stopping.
// The events that `rest` adds come after the text and are written with no pause of their own: once
// the last pause is released, the reply runs on to its end.
PausedReply pausedText(const std::vector<std::string> &pieces,
                       const std::function<void(ReplyStream &)> &rest = {})
{
    PausedReply result{ScriptedReply::streamed().header("content-type", "text/event-stream"), {}};
    ReplyStream stream;
    stream.text(pieces);
    // Has to run before the events are taken from the stream below, or what it adds would not be
    // in the reply.
    if (rest)
        rest(stream);
    const std::vector<std::string> events = stream.events();
    // message_start, content_block_start, then one delta per piece.
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Events 0 and 1 open the message and the block, and event 2 is the first piece, which
        // goes out at once. With two pieces the deltas are events 2 and 3, so only event 3 gets a
        // pause; with four, events 3, 4 and 5 do.
        if (i >= 3 && i < 2 + pieces.size()) {
            // Held by the reply and by the result alike, so the test can release a pause the
            // server is waiting at.
            result.pauses.push_back(std::make_shared<test::Pause>());
            result.reply.pause(result.pauses.back());
        }
        result.reply.write(events[i]);
    }
    return result;
}

// The list as a window of its own.
struct ShownList
{
    // The fix callback keeps `this`, so the struct has to stay where it was built. `chat` must
    // outlive it: the tests declare their harness first.
    explicit ShownList(ChatModel &chat, QSize size = {436, 400})
        : list(chat, [this](const FixIt &fix) { fixes.push_back(fix); })
    {
        list.resize(size);
        list.show();
    }

    // The views themselves, not copies: comparing two such lists tells whether rows were kept or
    // made anew.
    std::vector<ChatItemView *> rows() const
    {
        std::vector<ChatItemView *> result;
        for (int i = 0; i < list.rowCount(); ++i)
            result.push_back(list.row(i));
        return result;
    }

    // Declared before the list, so it is there before the list is built and until after it is
    // destroyed, as the list's callback writes to it.
    std::vector<FixIt> fixes;
    MessageList list;
};

} // namespace

TEST(MessageList, RowsFollowTheirItemsInPlace)
{
    test::ChatHarness h;
    std::latch release(1);
    h.engine->registry()->registerTool(std::make_shared<test::FakeTool>(
        "open_url", ToolRisk::readOnly, [&](const JSONValue &, const ToolContext &) {
            // The tool stays here until the test counts the latch down, which leaves time to look
            // at its row while it is running.
            release.wait();
            return ToolOutput::text("opened");
        }));
    PausedReply first = pausedText({"Let me ", "look."}, [](ReplyStream &stream) {
        stream.toolUse("t1", "open_url", R"({"url":"https://example.org"})").stop("tool_use");
    });
    h.model.enqueue(first.reply);
    // The answer to the model's second request, made once the tool has given its result.
    h.model.enqueueStream(ReplyStream().text("It is the example page.").sse());
    ShownList shown(*h.chat);

    h.chat->send(QStringLiteral("What is on example.org?"), true);
    ASSERT_TRUE(h.waitFor([&] { return shown.list.rowCount() == 2; }));
    ChatItemView *answer = shown.list.row(1);
    // The second piece is still held at its pause, so the text can't have gone further than the
    // first one.
    EXPECT_EQ(answer->item().text, "Let me ");
    first.pauses[0]->release();
    ASSERT_TRUE(h.waitFor([&] { return answer->item().text == "Let me look."; }));
    // The same view shows the longer text: the delta changed the row and did not replace it.
    EXPECT_EQ(shown.list.row(1), answer);

    ASSERT_TRUE(h.waitFor([&] { return shown.list.rowCount() == 3; }));
    ChatItemView *tool = shown.list.row(2);
    QWidget *icon = tool->findChild<QWidget *>(ChatItemView::kStateIcon);
    EXPECT_EQ(tool->item().state, ChatItem::ToolState::running);
    release.count_down();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(shown.list.row(2), tool);
    // Even the icon inside the row is the same widget before and after the tool's end; only the
    // state it stands for changed.
    EXPECT_EQ(tool->findChild<QWidget *>(ChatItemView::kStateIcon), icon);
    EXPECT_EQ(tool->item().state, ChatItem::ToolState::ok);

    // Every row shows its item, the user's bubble on the right inside the list's inset.
    ASSERT_EQ(shown.list.rowCount(), int(h.chat->items().size()));
    for (int i = 0; i < shown.list.rowCount(); ++i)
        EXPECT_EQ(shown.list.row(i)->item(), h.chat->items()[std::size_t(i)]);
    QWidget *bubble = shown.list.row(0)->findChild<QWidget *>(ChatItemView::kBubble);
    const QRect inViewport(bubble->mapTo(shown.list.viewport(), QPoint(0, 0)), bubble->size());
    // QRect::right() is the last column inside the rectangle, hence the 1: in a viewport 436 wide
    // the bubble ends at column 423, with 12 free to its right.
    EXPECT_EQ(inViewport.right(), shown.list.viewport()->width() - 1 - 12);
    EXPECT_GE(inViewport.left(), 12 + 40);
    EXPECT_TRUE(
        shown.list.row(0)->findChild<QWidget *>(ChatItemView::kScreenshotNote)->isVisible());
    // Delivers the layouts still waiting, so that the picture shows the rows in their final
    // places.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    shown.list.grab().save(qttest::outputPath(QStringLiteral("message-list-turn.png")));

    h.chat->newConversation();
    // Read with no turn of the event loop in between, as rows are removed at once and not with the
    // next frame.
    EXPECT_EQ(shown.list.rowCount(), 0);
}

TEST(MessageList, AToolIdTheModelUsesTwiceGetsTwoRows)
{
    test::ChatHarness h;
    h.engine->registry()->registerTool(
        std::make_shared<test::FakeTool>("open_url", ToolRisk::readOnly));
    // Each turn takes two replies, one that calls the tool and one after its result, and both
    // turns use the id "t1".
    for (int turn = 0; turn < 2; ++turn) {
        h.model.enqueueStream(ReplyStream()
                                  .thinking("Plan " + std::to_string(turn))
                                  .toolUse("t1", "open_url", R"({"url":"https://example.org"})")
                                  .stop("tool_use")
                                  .sse());
        h.model.enqueueStream(ReplyStream().text("Done.").sse());
    }
    ShownList shown(*h.chat);

    h.chat->send(QStringLiteral("Open it"));
    ASSERT_TRUE(h.waitUntilIdle());
    // Opened on the view by hand, so it shows below whether the second turn left this row alone.
    shown.list.row(1)->setExpanded(true);
    const std::vector<ChatItemView *> before = shown.rows();
    h.chat->send(QStringLiteral("Open it again"));
    ASSERT_TRUE(h.waitUntilIdle());

    const std::vector<ChatItemView *> after = shown.rows();
    // Four rows a turn: user, thinking, tool, answer. Rows 1 and 5 are the thinking ones, 2 and 6
    // the tools that share an id.
    ASSERT_EQ(after.size(), 8u);
    // The first turn's rows stayed, the thinking one open; the second turn has rows of its own.
    EXPECT_EQ(std::vector(after.begin(), after.begin() + 4), before);
    EXPECT_TRUE(after[1]->expanded());
    EXPECT_FALSE(after[5]->expanded());
    EXPECT_NE(after[2], after[6]);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->item(), h.chat->items()[i]);
}

TEST(MessageList, AfterEachDeltaTheEndIsInViewThoughTheUserScrolledUp)
{
    test::ChatHarness h;
    std::vector<std::string> pieces;
    for (int i = 0; i < 4; ++i) {
        std::string piece;
        for (int line = 0; line < 10; ++line)
            piece += "Line " + std::to_string(i * 10 + line) + " of a long answer.\n\n";
        pieces.push_back(piece);
    }
    PausedReply reply = pausedText(pieces);
    h.model.enqueue(reply.reply);
    ShownList shown(*h.chat, {436, 220});
    QScrollBar *bar = shown.list.verticalScrollBar();
    // Without the check of the maximum, a list with nothing to scroll would count as being at its
    // end, with 0 equal to 0.
    const auto atEnd = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };

    h.chat->send(QStringLiteral("Write a lot"));
    // Waits for the first scroll to finish, as one still running would move the bar again after
    // the test sets it to 0.
    ASSERT_TRUE(h.waitFor([&] { return shown.list.rowCount() == 2 && atEnd(); }));
    for (std::size_t i = 0; i < reply.pauses.size(); ++i) {
        SCOPED_TRACE(i);
        bar->setValue(0);
        const int maximum = bar->maximum();
        reply.pauses[i]->release();
        // A larger maximum shows that the new piece is laid out, so the end reached is the new one
        // and not that of the text before it.
        ASSERT_TRUE(h.waitFor([&] { return bar->maximum() > maximum && atEnd(); }));
    }
    ASSERT_TRUE(h.waitUntilIdle());
}

TEST(MessageList, DeltasThatCameTogetherAreAllShownWhileTheStreamIsStillOpen)
{
    test::ChatHarness h;
    const std::vector<std::string> pieces = {"The ", "whole ", "answer, ", "to its ", "last word."};
    // The reply holds after its last delta: only the list's own frames can show it.
    auto rest = std::make_shared<test::Pause>();
    // Two opening events and five deltas are events 0 to 6, so the hold comes at event 7.
    h.model.enqueue(ReplyStream().text(pieces).heldAt(rest, 2 + pieces.size()));
    ShownList shown(*h.chat);

    h.chat->send(QStringLiteral("Answer"));
    ASSERT_TRUE(h.waitFor([&] { return rest->reached(); }));
    ASSERT_TRUE(h.waitFor([&] { return shown.list.rowCount() == 2; }));
    const auto *answer = shown.list.row(1)->findChild<MarkdownView *>(ChatItemView::kAnswer);
    ASSERT_NE(answer, nullptr);
    // Expected and not asserted, so that the test goes on to release the reply even when the text
    // does not come.
    EXPECT_TRUE(h.waitFor([&] { return answer->text() == "The whole answer, to its last word."; }));
    // The turn has not ended, so it was not its end that brought the text to the screen.
    EXPECT_TRUE(h.chat->isRunning());
    rest->release();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(answer->text(), h.chat->items()[1].text);
}

TEST(MessageList, TheConversationOfTheStandInModelServiceShowsEveryStep)
{
    test::ChatHarness h;
    h.model.server().setHandler(&test::FakeModelConversation::reply);
    ShownList shown(*h.chat, {436, 600});
    h.chat->send(QStringLiteral("Hi"));
    ASSERT_TRUE(h.waitUntilIdle());
    std::vector<std::string> rows;
    for (ChatItemView *row : shown.rows()) {
        const ChatItem &item = row->item();
        // A tool's row also gives its name and state, as in "tool recall ok"; other rows give
        // their kind alone.
        rows.push_back(std::string(toString(item.kind)) +
                       (item.kind == ChatItem::Kind::tool
                            ? " " + item.name + " " + toString(item.state)
                            : ""));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"user", "thinking", "assistant", "tool recall ok",
                                              "assistant"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    shown.list.grab().save(qttest::outputPath(QStringLiteral("message-list-stand-in.png")));
}
