// Rows of the transcript offscreen, one per kind, from plain items: what each shows, what can be
// selected, and how a row follows its item's new values in place. Pictures of every row land in
// the test output folder.

#include "OndrixApp/Views/Chat/ChatItemView.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGlyphRun>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Row width in logical pixels used by the tests that don't pass their own.
constexpr int kRowWidth = 436;

// A row shown at a panel's width, as a window of its own.
struct ShownRow
{
    // Declared before `view` and so destroyed after it: the runner held by the view writes into
    // this list.
    std::vector<FixIt> fixes;
    std::unique_ptr<ChatItemView> view;

    explicit ShownRow(ChatItem item, bool withFixRunner = true, int width = kRowWidth)
    {
        // Left empty when no runner is wanted, which the view tests as false and then offers no
        // fix. The runner captures `this`, so a ShownRow has to stay at the address where it was
        // constructed.
        ChatItemView::FixRunner runner;
        if (withFixRunner)
            runner = [this](const FixIt &fix) { fixes.push_back(fix); };
        view = std::make_unique<ChatItemView>(std::move(item), runner);
        // The height is just a start value; layOut() replaces it with what the content needs at
        // this width.
        view->resize(width, 10);
        // isVisible() is true only when all ancestors are shown too, so the visibility checks need
        // a shown window.
        view->show();
        layOut();
    }

    // Brings the row to its natural height without running an event loop. Call it again after a
    // change that alters the height, such as opening the thinking section.
    void layOut()
    {
        // Delivers pending layout requests first; otherwise the height would be measured from
        // outdated size hints.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Wrapping text needs a height that depends on the width, so at 436 the layout is asked
        // for heightForWidth(436); a layout without such parts answers with its size hint.
        const int height = view->hasHeightForWidth() ? view->heightForWidth(view->width())
                                                     : view->sizeHint().height();
        view->resize(view->width(), std::max(height, view->minimumSizeHint().height()));
        // The resize may post new layout requests, and these have to be done before a test reads
        // any geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // Returns null when the name or the type `T` does not match, which is why tests assert the
    // pointer before using it.
    template <typename T = QWidget> T *part(const char *name) const
    {
        return view->findChild<T *>(QString::fromLatin1(name));
    }

    // The names become files such as chat-row-user.png, so two calls with the same name write the
    // same file.
    void save(const QString &name) const
    {
        view->grab().save(qttest::outputPath(QStringLiteral("chat-row-%1.png").arg(name)));
    }
};

// How many pixels of `image` are close to `colour`.
int pixelsNear(const QImage &image, const QColor &colour)
{
    // One known format without premultiplied alpha, so that the colour channels can be compared
    // directly.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            // Each channel may differ by up to 39. For kGreen that accepts red 13 to 91, green 160
            // to 238 and blue 50 to 128. Mostly transparent pixels are left out, and so are edge
            // pixels blended too far from the colour.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 40 &&
                std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// Whether the whole text of a selectable part can be selected and comes back as plain text.
QString selectAll(RichTextLabel &label)
{
    // Goes through the label's key handling like a user's Ctrl+A, so a label that refuses
    // selection gives back an empty or incomplete text.
    QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
    return label.selectedText();
}

// These have to stay close to the colours the state icon paints with. They differ by 203 in red,
// so a pixel of one mark is not counted for the other.
const QColor kGreen(52, 199, 89);
const QColor kOrange(255, 149, 0);

} // namespace

// The user, thinking and error texts contain tags on purpose: if they were read as markup, the
// tags would vanish and the selected text would no longer equal the item's text.
TEST(ChatItemView, EveryKindIsDrawnAndOnlyUserThinkingAndErrorTextSelects)
{
    struct Case
    {
        const char *name;
        ChatItem item;
        const char *selectable; // the part whose text selects; nullptr: nothing selects
    };
    ChatItem thinking = ChatItem::thinking("th", "Weighing <b>two</b> options");
    const Case cases[] = {
        {"user", ChatItem::user("u", "Book <i>a</i> table for two", false), ChatItemView::kText},
        {"assistant", ChatItem::assistant("a", "**Done.** Your table is booked."), nullptr},
        {"thinking", thinking, ChatItemView::kThinkingText},
        {"tool", ChatItem::tool("t", "bash", "ls -la", ChatItem::ToolState::ok), nullptr},
        {"notice",
         ChatItem::notice("n", "Started in the background: Trip. You'll get a "
                               "notification when it's done."),
         nullptr},
        {"error", ChatItem::error("e", "Screen recording is <off>"), ChatItemView::kText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownRow row(c.item);
        // A new thinking row is closed and its text hidden, so it is opened before the layout, the
        // picture and the selection.
        if (c.item.kind == ChatItem::Kind::thinking)
            row.view->setExpanded(true);
        row.layOut();
        row.save(QString::fromLatin1(c.name));
        // Guards against a row that collapses to next to nothing because its content reports no
        // height.
        EXPECT_GT(row.view->height(), 8);

        const auto selectable = row.view->findChildren<RichTextLabel *>();
        if (c.selectable) {
            auto *label = row.part<RichTextLabel>(c.selectable);
            ASSERT_NE(label, nullptr);
            // Markup in outside text is shown, not interpreted.
            EXPECT_EQ(selectAll(*label).toStdString(), c.item.text);
        } else if (c.item.kind != ChatItem::Kind::assistant) {
            // Tool and notice rows must hold no selectable label at all. Assistant rows are
            // skipped because their Markdown blocks contain RichTextLabel children.
            EXPECT_TRUE(selectable.isEmpty());
            for (QLabel *label : row.view->findChildren<QLabel *>())
                EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
        }
    }
}

TEST(ChatItemView, EveryTextIsDrawnAtItsSizeInThePanelsOneUnit)
{
    // The pixel size a part's text is drawn at: the glyphs a formatted text lays out, else the
    // font the widget paints with.
    const auto drawnPixelSize = [](QWidget *part) {
        if (auto *label = qobject_cast<RichTextLabel *>(part)) {
            label->document()->size(); // lays the document out
            // Looks at the first line of the first block, which is enough because a case's part is
            // set in one size. Reading the glyph runs gives the font really used, whatever the
            // widget's font property says.
            const QList<QGlyphRun> runs =
                label->document()->begin().layout()->lineAt(0).glyphRuns();
            // No glyph runs gives 0, which matches none of the expected sizes, so missing text
            // fails the test.
            return runs.isEmpty() ? 0 : qRound(runs.front().rawFont().pixelSize());
        }
        // QFontInfo describes the font that was matched and not the one requested, here in pixels.
        return QFontInfo(part->font()).pixelSize();
    };
    // Makes a finder for a part with an object name. The inner lambda copies the pointer, so the
    // name must outlive it, as the string constants do.
    const auto named = [](const char *name) {
        return [name](ChatItemView &view) {
            return view.findChild<QWidget *>(QString::fromLatin1(name));
        };
    };
    // Finds the label inside the answer's block number `index`, or null when the answer or the
    // block is missing; the assertion in the loop then reports it.
    const auto answerBlock = [](std::size_t index) {
        return [index](ChatItemView &view) -> QWidget * {
            auto *answer =
                view.findChild<MarkdownView *>(QString::fromLatin1(ChatItemView::kAnswer));
            QWidget *block = answer ? answer->blockWidget(index) : nullptr;
            return block ? block->findChild<RichTextLabel *>() : nullptr;
        };
    };
    const auto screenshotNote = [](ChatItemView &view) -> QWidget * {
        auto *note = view.findChild<QWidget *>(QString::fromLatin1(ChatItemView::kScreenshotNote));
        // The symbol's label holds a pixmap and so has an empty text(), which tells it apart from
        // the words. Without a note the loop runs over an empty list.
        for (QLabel *label : note ? note->findChildren<QLabel *>() : QList<QLabel *>()) {
            if (!label->text().isEmpty())
                return label; // the words, not the symbol
        }
        return nullptr;
    };
    struct Case
    {
        const char *name;
        ChatItem item;
        std::function<QWidget *(ChatItemView &)> part;
        double points; // as required; one point is one logical pixel, rounded to whole pixels
    };
    const ChatItem user = ChatItem::user("u", "Book a table", true);
    const ChatItem thinking = ChatItem::thinking("th", "Weighing options");
    const ChatItem tool = ChatItem::tool("t", "bash", "ls -la", ChatItem::ToolState::ok);
    // Gives three blocks in the order the cases count on: 0 the paragraph, 1 the heading, 2 the
    // code.
    const ChatItem answer =
        ChatItem::assistant("a", "Plain words.\n\n# A title\n\n```\nls -la\n```");
    const Case cases[] = {
        {"user", user, named(ChatItemView::kText), 13},
        {"user's screenshot note", user, screenshotNote, 10},
        {"thinking label", thinking, named(ChatItemView::kDisclosure), 11},
        {"thinking text", thinking, named(ChatItemView::kThinkingText), 11},
        {"tool name", tool, named(ChatItemView::kToolName), 11},
        {"tool detail", tool, named(ChatItemView::kToolDetail), 11},
        {"notice", ChatItem::notice("n", "Started in the background"), named(ChatItemView::kText),
         12},
        {"error", ChatItem::error("e", "The model stopped"), named(ChatItemView::kText), 12},
        {"answer paragraph", answer, answerBlock(0), 13},
        {"answer heading, level 1", answer, answerBlock(1), 17.5},
        {"answer code", answer, answerBlock(2), 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownRow row(c.item);
        // Opens the thinking rows and has no effect on the other kinds, so the loop needs no
        // special case.
        row.view->setExpanded(true);
        QWidget *part = c.part(*row.view);
        ASSERT_NE(part, nullptr);
        // Half sizes round up: the heading's 17.5 is expected as 18 pixels.
        EXPECT_EQ(drawnPixelSize(part), std::lround(c.points));
    }
}

TEST(ChatItemView, TheUserBubbleSaysScreenshotAttachedOnlyWhenOneWasAskedFor)
{
    for (const bool screenshot : {false, true}) {
        SCOPED_TRACE(screenshot);
        ShownRow row(ChatItem::user("u", "What is this?", screenshot));
        row.save(screenshot ? QStringLiteral("user-screenshot") : QStringLiteral("user-plain"));
        QWidget *note = row.part(ChatItemView::kScreenshotNote);
        QWidget *bubble = row.part(ChatItemView::kBubble);
        ASSERT_NE(note, nullptr);
        ASSERT_NE(bubble, nullptr);
        // The note widget exists in both cases, as asserted above; the flag changes just its
        // visibility.
        EXPECT_EQ(note->isVisible(), screenshot);
        if (screenshot) {
            // Above the bubble, at its right.
            EXPECT_LE(note->geometry().bottom(), bubble->geometry().top());
            // Comparable as they stand, because note and bubble are both direct children of the
            // row and share its coordinates.
            EXPECT_EQ(note->geometry().right(), bubble->geometry().right());
        }
        // QRect::right() is the last pixel inside, so in a row 436 wide a bubble that touches the
        // edge has right() == 435.
        EXPECT_EQ(bubble->geometry().right(), row.view->width() - 1);
        // The same 40 as kUserLeadingSpace, which is private to the view's source; change them
        // together.
        EXPECT_GE(bubble->x(), 40);
    }
}

TEST(ChatItemView, ALongToolDetailStaysOneLineShortenedInTheMiddle)
{
    const std::string detail =
        "cat /home/someone/projects/ondrix/an/unusually/deep/folder/structure/with/a/file.txt";
    // At 300 pixels this path cannot fit beside the icon and the name, which forces the
    // shortening.
    ShownRow row(ChatItem::tool("t", "bash", detail, ChatItem::ToolState::running), true, 300);
    row.save(QStringLiteral("tool-long"));
    auto *label = row.part<ElidedLabel>(ChatItemView::kToolDetail);
    ASSERT_NE(label, nullptr);
    const QString shown = label->shownText();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Both ends must survive, so this check and the next would fail for text cut at its start or
    // its end.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("cat /home")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("file.txt")));
    EXPECT_EQ(label->height(), label->fontMetrics().height());
    // Maps the label's right edge into the row, since the label sits inside the capsule and its
    // own x does not count from the row's edge.
    EXPECT_LE(label->mapTo(row.view.get(), QPoint(label->width(), 0)).x(), 300);

    // One that fits is shown whole.
    ShownRow fits(ChatItem::tool("t", "open_url", "https://example.org", ChatItem::ToolState::ok));
    EXPECT_EQ(fits.part<ElidedLabel>(ChatItemView::kToolDetail)->shownText(),
              QStringLiteral("https://example.org"));

    // An empty detail hides its label, while the icon and the name must remain.
    ShownRow bare(ChatItem::tool("t", "bash", "", ChatItem::ToolState::ok));
    EXPECT_FALSE(bare.part(ChatItemView::kToolDetail)->isVisible());
    EXPECT_TRUE(bare.part(ChatItemView::kToolName)->isVisible());
    EXPECT_TRUE(bare.part(ChatItemView::kStateIcon)->isVisible());
}

TEST(ChatItemView, AFinishedToolSwapsItsSpinnerForItsMarkInTheSameWidget)
{
    struct Case
    {
        ChatItem::ToolState end;
        QColor colour;
    };
    for (const Case &c :
         {Case{ChatItem::ToolState::ok, kGreen}, Case{ChatItem::ToolState::failed, kOrange}}) {
        SCOPED_TRACE(toString(c.end));
        ChatItem item =
            ChatItem::tool("t", "open_url", "https://example.org", ChatItem::ToolState::running);
        ShownRow row(item);
        QWidget *icon = row.part(ChatItemView::kStateIcon);
        ASSERT_NE(icon, nullptr);
        // The grab includes the spinner child, so this also shows that the spinner has no pixels
        // near the mark's colour which could make the later count pass by accident.
        EXPECT_EQ(pixelsNear(icon->grab().toImage(), c.colour), 0);

        item.state = c.end;
        row.view->setItem(item);
        // Comparing the pointers proves that the widget was updated and not replaced.
        EXPECT_EQ(row.part(ChatItemView::kStateIcon), icon);
        // Well above stray edge pixels, yet far below the 14 * 14 = 196 pixels of the whole icon
        // at a pixel ratio of 1.
        EXPECT_GT(pixelsNear(icon->grab().toImage(), c.colour), 40);
        row.save(QStringLiteral("tool-%1").arg(QString::fromLatin1(toString(c.end))));
    }
}

TEST(ChatItemView, ThinkingStartsClosedAndKeepsTheUsersChoiceWhileItGrows)
{
    ChatItem item = ChatItem::thinking("th", "First");
    ShownRow row(item);
    // Fetched once and used to the end, so the checks after each setItem() also rely on the row
    // keeping its widgets.
    auto *text = row.part<RichTextLabel>(ChatItemView::kThinkingText);
    auto *disclosure = row.part<QAbstractButton>(ChatItemView::kDisclosure);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(disclosure, nullptr);
    EXPECT_FALSE(row.view->expanded());
    EXPECT_FALSE(text->isVisible());
    row.save(QStringLiteral("thinking-closed"));

    // Clicks the button instead of calling setExpanded(), so the path through its toggled() signal
    // is covered.
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_TRUE(row.view->expanded());
    EXPECT_TRUE(text->isVisible());
    item.text = "First, then more";
    row.view->setItem(item);
    EXPECT_TRUE(row.view->expanded());
    // The text has to be replaced and not appended to: a leftover "First" would show up in the
    // selection.
    EXPECT_EQ(selectAll(*text), QStringLiteral("First, then more"));

    // The second half is the mirror case: closed by the user, the section must not open again when
    // more text arrives.
    QTest::mouseClick(disclosure, Qt::LeftButton);
    item.text = "First, then more, and more";
    row.view->setItem(item);
    EXPECT_FALSE(row.view->expanded());
    EXPECT_FALSE(text->isVisible());
}

// Covers both conditions for the button: the text has to name something fixable, and the row needs
// a runner. The last case repeats the first text without a runner, so the runner alone makes the
// difference.
TEST(ChatItemView, AnErrorOffersTheFixItsTextNamesAndRunsIt)
{
    struct Case
    {
        const char *text;
        bool withRunner;
        const char *title; // nullptr: no button
    };
    const Case cases[] = {
        {"Screen recording permission is missing", true, "Allow screen access"},
        {"Accessibility is needed to type", true, "Allow keyboard & mouse access"},
        {"The model stopped", true, nullptr},
        // Without the application model nothing is offered.
        {"Screen recording permission is missing", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ShownRow row(ChatItem::error("e", c.text), c.withRunner);
        // The button exists in every error row, so "no fix" shows as a hidden button and not as a
        // null pointer.
        auto *button = row.part<QPushButton>(ChatItemView::kFixButton);
        ASSERT_NE(button, nullptr);
        if (!c.title) {
            EXPECT_FALSE(button->isVisible());
            continue;
        }
        row.save(QStringLiteral("error-fix"));
        ASSERT_TRUE(button->isVisible());
        // The "&" is shown as it is: the text makes no mnemonic.
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
        // In a button's text "&&" stands for one visible "&", so "Allow keyboard && mouse access"
        // is turned back before comparing. text() returns a copy, so the button itself keeps its
        // title.
        EXPECT_EQ(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString(),
                  c.title);
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one call per click; it is an assertion because the next line indexes the list.
        ASSERT_EQ(row.fixes.size(), 1u);
        EXPECT_EQ(row.fixes[0].title.toStdString(), c.title);
    }
}
