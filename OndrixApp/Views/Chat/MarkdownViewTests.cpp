// The answer's Markdown: the block parser over every edge case, inline formatting with block
// syntax and whitespace left alone, a streamed answer at every line, and the drawn view measured
// offscreen (its picture is left in the test output folder).

#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <map>

using namespace ondrix;

using Block = MarkdownView::Block;
using InlineRun = MarkdownView::AttributedText::Run;

namespace ondrix {

// gtest finds this printer by argument-dependent lookup when an EXPECT_EQ on blocks fails. Block
// is nested in a class of namespace ondrix, so the function has to stand in that namespace and not
// in the unnamed one below.
void PrintTo(const Block &block, std::ostream *out)
{
    // Indexed by the numeric value of Block::Kind, so the names must keep the order of the enum. A
    // kind added there needs its name here at the same position, or the index reads the wrong name
    // or runs past the end.
    static const char *const kKinds[] = {"heading", "paragraph", "bullet", "numbered",
                                         "code",    "table",     "quote",  "rule"};
    *out << kKinds[static_cast<int>(block.kind)] << "(";
    // The extra fields are printed just for the kinds that use them, while operator== compares
    // every field. A paragraph with a stray level therefore differs from the expected one although
    // both print alike.
    if (block.kind == Block::Kind::heading)
        *out << block.level << ", ";
    if (block.kind == Block::Kind::numbered)
        *out << '"' << block.number << "\", ";
    // A table keeps its content in rows and leaves text unused, so the cells are printed in its
    // place. One row of "a", an empty cell and "b" comes out as table(["a" "" "b" ]), which keeps
    // empty cells visible.
    if (block.kind == Block::Kind::table) {
        for (const auto &row : block.rows) {
            *out << "[";
            for (const auto &cell : row)
                *out << '"' << cell << "\" ";
            *out << "]";
        }
    } else {
        *out << '"' << block.text << '"';
    }
    if (block.kind == Block::Kind::bullet || block.kind == Block::Kind::numbered)
        *out << ", indent " << block.indent;
    *out << ")";
}

// Looked up in the same way as the printer for blocks. Each style that is set adds one word after
// the quoted text, so a struck-through run reads "gone" strikethrough and an unformatted one is
// just its quoted text.
void PrintTo(const MarkdownView::AttributedText::Run &run, std::ostream *out)
{
    *out << '"' << run.text << '"' << (run.strong ? " strong" : "")
         << (run.emphasis ? " emphasis" : "") << (run.code ? " code" : "")
         << (run.strikethrough ? " strikethrough" : "")
         << (run.link.empty() ? "" : " link " + run.link);
}

} // namespace ondrix

namespace {

// Starts from a default Run, in which every style is off and the link is empty. styled and linked
// build on it, so each sets just what differs from unformatted text.
InlineRun plain(std::string text)
{
    InlineRun run;
    run.text = std::move(text);
    return run;
}

// The flags are positional, in the order strong, emphasis, code, strikethrough: styled("code",
// false, false, true) is a code span, and strikethrough needs all three flags before it written
// out.
InlineRun styled(std::string text, bool strong, bool emphasis, bool code,
                 bool strikethrough = false)
{
    InlineRun run = plain(std::move(text));
    run.strong = strong;
    run.emphasis = emphasis;
    run.code = code;
    run.strikethrough = strikethrough;
    return run;
}

// The address is compared exactly as it stands in the source. An autolink shows its own address,
// so the expected run for one passes the same string twice.
InlineRun linked(std::string text, std::string address)
{
    InlineRun run = plain(std::move(text));
    run.link = std::move(address);
    return run;
}

// An answer with every kind of block, ending inside a code fence that is still open.
const std::string kSampleAnswer = R"md(# Setting up the project

Here is a **short** guide with `code` and a [link](https://example.org).

## Steps

1. Install the tools
2. Configure the build
   - Debug builds keep *assertions*
   - Release builds are ~~slow~~ fast

### Commands

- Build everything:
  - run `make`
- Test

| Command | What it does |
| --- | --- |
| make | Builds everything |
| make test | Runs every test, which can take a few minutes on a slow machine with many cores busy |

```bash
cmake -S . -B build
	ninja -C build
```

> Keep the build folder out of version control.

---

#### Notes
Last words.

```python
print("still streaming")
)md";

} // namespace

// Each case compares the whole vector, so a surplus block, a missing one or a wrong order fails as
// surely as a wrong text.
TEST(MarkdownParse, EveryEdgeCaseGivesItsBlocks)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<Block> blocks;
    };
    // Indents are leading spaces halved and rounded down, with a tab counted as four: two or three
    // spaces give 1 and one tab gives 2. Separator rows never become table rows, so a table made
    // of nothing else vanishes. Texts that come close to a syntax without meeting it, such as
    // "#Tight", "1.No space" or "----", are expected as paragraph lines, which pins down where
    // each rule stops.
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"only blank lines", "\n \n\u00A0\u3000\n", {}},
        {"paragraph lines join; a blank line ends them",
         "one\ntwo\n\nthree",
         {Block::paragraph("one\ntwo"), Block::paragraph("three")}},
        {"lines are trimmed of every kind of space",
         "\u00A0\u2003Spaced out\u3000 ",
         {Block::paragraph("Spaced out")}},
        {"an unterminated fence runs to the end",
         "Intro\n```\nline 1\nline 2",
         {Block::paragraph("Intro"), Block::code("line 1\nline 2")}},
        {"code keeps tabs as four spaces, and fences may name a language",
         "```swift\n\tif x {\n\t\tgo()\n\t}\n```swift\nafter",
         {Block::code("    if x {\n        go()\n    }"), Block::paragraph("after")}},
        {"code keeps blank lines and what looks like markup",
         "```\n# not a heading\n\n  - not a bullet\n| not | a table |\n```",
         {Block::code("# not a heading\n\n  - not a bullet\n| not | a table |")}},
        {"header, separator and data rows make one table of two rows",
         "| Name | Role |\n| :--- | ---: |\n| Ana | Lead |",
         {Block::table({{"Name", "Role"}, {"Ana", "Lead"}})}},
        {"a table of separator rows only gives no block", "|---|:-:|\n| - | : |", {}},
        {"two bars are one row of one empty cell", "||", {Block::table({{""}})}},
        {"empty pieces between bars are cells", "| a || b |", {Block::table({{"a", "", "b"}})}},
        {"a single bar, or a row without its closing bar, is a paragraph line",
         "|\n| a | b",
         {Block::paragraph("|\n| a | b")}},
        {"a table row closes the paragraph before it",
         "Para\n| a |",
         {Block::paragraph("Para"), Block::table({{"a"}})}},
        {"a blank line between table rows makes two tables",
         "| a |\n\n| b |",
         {Block::table({{"a"}}), Block::table({{"b"}})}},
        {"a paragraph line between table rows ends the table",
         "| a |\ntext\n| b |",
         {Block::table({{"a"}}), Block::paragraph("text"), Block::table({{"b"}})}},
        {"headings of one to six marks, never seven or without a space",
         "# One\n###### Six\n####### Seven\n#Tight\n#\n##",
         {Block::heading(1, "One"), Block::heading(6, "Six"),
          Block::paragraph("####### Seven\n#Tight\n#\n##")}},
        {"a heading ends a paragraph",
         "text\n## Two\nmore",
         {Block::paragraph("text"), Block::heading(2, "Two"), Block::paragraph("more")}},
        {"bullets with their indents",
         "- a\n  - b\n   - c\n\t- d\n* e\n\u2022 f",
         {Block::bullet("a", 0), Block::bullet("b", 1), Block::bullet("c", 1),
          Block::bullet("d", 2), Block::bullet("e", 0), Block::bullet("f", 0)}},
        {"numbered items of any script's number characters",
         "1. One\n  12. Twelve\n\u0661\u0662. Arabic-Indic\n\u216B. Roman",
         {Block::numbered("1", "One", 0), Block::numbered("12", "Twelve", 1),
          Block::numbered("\u0661\u0662", "Arabic-Indic", 0),
          Block::numbered("\u216B", "Roman", 0)}},
        {"no space after the dot, a letter first, or a decimal number: paragraph lines",
         "1.No space\nv1. Letter\n3.14 is pi\n. Nothing before",
         {Block::paragraph("1.No space\nv1. Letter\n3.14 is pi\n. Nothing before")}},
        {"\"> \" starts a quote, \">\" alone does not",
         "> quoted\n>tight",
         {Block::quote("quoted"), Block::paragraph(">tight")}},
        {"rules, and a bullet of dashes",
         "---\n  ***  \n- - -\n----",
         {Block::rule(), Block::rule(), Block::bullet("- -", 0), Block::paragraph("----")}},
    };
    for (const Case &c : cases) {
        // The trace puts the case's name into the failure message. With EXPECT and not ASSERT
        // below it, the remaining cases still run after one has failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownView::parse(c.text), c.blocks);
    }
}

// Compares runs and not only the resulting text, so how the text is cut up counts too: unformatted
// text without a break must come back as one run.
TEST(MarkdownInline, FormatsSpansAndLeavesBlockSyntaxAndWhitespaceAsWritten)
{
    struct Case
    {
        const char *name;
        // A std::string and not a character pointer, because one case holds a NUL. That case gives
        // its length, 5, explicitly: built from the pointer alone the string would stop after the
        // two line feeds.
        std::string text;
        std::vector<InlineRun> runs;
    };
    // Delimiters that take effect disappear from the text, and those that do not stay. Escapes and
    // character references are resolved without splitting the run, so "a \*b\* &amp;" is part of a
    // single plain run, while an unknown reference such as "&unknown;" is kept letter for letter.
    const std::vector<Case> cases = {
        {"block syntax, line feeds and runs of spaces", "a  b\n# c", {plain("a  b\n# c")}},
        {"every kind of block opener",
         "x\n  - item\n+ plus\n* star\n1. one\n2) two\n> q\n---\n===\n___\n```\n~~~\n    indented\n"
         "[label]: https://example.org",
         {plain("x\n  - item\n+ plus\n* star\n1. one\n2) two\n> q\n---\n===\n___\n```\n~~~\n"
                "    indented\n[label]: https://example.org")}},
        {"a link definition that opens the text stays",
         "[label]: https://example.org",
         {plain("[label]: https://example.org")}},
        {"trailing spaces and tabs stay",
         "line one  \n\tline two\t",
         {plain("line one  \n\tline two\t")}},
        {"emphasis, strong, code and strikethrough",
         "**bold** and *it* with `code` ~~gone~~",
         {styled("bold", true, false, false), plain(" and "), styled("it", false, true, false),
          plain(" with "), styled("code", false, false, true), plain(" "),
          styled("gone", false, false, false, true)}},
        {"emphasis across lines", "*a\nb*", {styled("a\nb", false, true, false)}},
        {"emphasis at the start of a line",
         "x\n_it_ y",
         {plain("x\n"), styled("it", false, true, false), plain(" y")}},
        {"a code span across a line that would open a block",
         "`multi\n- line` after",
         {styled("multi\n- line", false, false, true), plain(" after")}},
        {"links and autolinks",
         "[site](https://example.org) <mailto:a@example.org>",
         {linked("site", "https://example.org"), plain(" "),
          linked("mailto:a@example.org", "mailto:a@example.org")}},
        {"raw HTML is text", "<b>html</b>", {plain("<b>html</b>")}},
        {"escapes and character references",
         "a \\*b\\* &amp; &#x263A; &unknown;",
         {plain("a *b* & \u263A &unknown;")}},
        {"lines that open with a run of tildes are not struck through",
         "~~~a\n~~~b",
         {plain("~~~a\n~~~b")}},
        {"a run of backticks that opens a line stays whole",
         "```a ``b``",
         {plain("```a "), styled("b", false, false, true)}},
        {"a NUL right after a blank line stays on its line",
         std::string("a\n\n\0b", 5),
         {plain("a\n\n\uFFFDb")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownView::inlineText(c.text).runs, c.runs);
    }
}

TEST(MarkdownParse, EveryLineOfAStreamingAnswerShowsTheBlocksSoFar)
{
    const std::vector<Block> full = MarkdownView::parse(kSampleAnswer);
    // The sample has to end inside its open fence, otherwise the loop would never meet the state
    // of an answer still streaming code.
    ASSERT_EQ(full.back().kind, Block::Kind::code);
    for (std::size_t end = 1; end <= kSampleAnswer.size(); ++end) {
        // Only prefixes that end a line are compared. In the middle of a line the last block may
        // still be of another kind: "| make" is a paragraph line until its closing bar arrives and
        // makes it a table row.
        if (kSampleAnswer[end - 1] != '\n')
            continue;
        const std::vector<Block> prefix = MarkdownView::parse(kSampleAnswer.substr(0, end));
        SCOPED_TRACE(kSampleAnswer.substr(0, end));
        // The checks below call back(), which needs at least one block.
        if (prefix.empty())
            continue;
        // An assertion and not an expectation, since the lines below index full with positions
        // taken from prefix.
        ASSERT_LE(prefix.size(), full.size());
        // The last block is left out because later lines may still add to it. Writing the
        // condition as i + 1 < size also avoids subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < prefix.size(); ++i)
            EXPECT_EQ(prefix[i], full[i]);
        // Just the kind is final here. After its first line the sample's table has one row and in
        // the end three, but it must be a table from that first line on.
        EXPECT_EQ(prefix.back().kind, full[prefix.size() - 1].kind);
    }
}

// A streaming answer is parsed again only after its settled beginning: that beginning's blocks
// must be the ones the whole text has, and the rest parsed alone must give the others.
TEST(MarkdownParse, ASettledBeginningKeepsItsBlocksWhateverFollows)
{
    // Complements the sample with a blank line inside a fence, where nothing may settle, and with
    // a heading, an item, a quote and a rule that follow one another without blank lines.
    const std::string kOpenEnds = "```\nfirst\n\n  second\n```\n"
                                  "A paragraph\nover two lines\n\n"
                                  "| a | b |\n| - | - |\n| 1 | 2 |\n\n"
                                  "# Heading\n- item\n  continued\n> quote\n---\n";
    for (const std::string &text : {kSampleAnswer, kOpenEnds}) {
        const std::vector<Block> whole = MarkdownView::parse(text);
        // A parser that always reported a settled length of 0 would pass every check in the loop,
        // because the rest would then be the whole text. The furthest length reached is kept to
        // rule that out.
        std::size_t furthest = 0;
        // Goes through every byte, from the empty prefix to the whole text, so unlike the test
        // above it also cuts inside lines, fences and bars.
        for (std::size_t end = 0; end <= text.size(); ++end) {
            const std::string prefix = text.substr(0, end);
            SCOPED_TRACE(prefix);
            MarkdownView::Settled settled;
            const std::vector<Block> blocks = MarkdownView::parse(prefix, settled);
            // Both overloads must give the same blocks, or a view that resumes from a settled
            // beginning would show something other than a plain parse.
            ASSERT_EQ(blocks, MarkdownView::parse(prefix));
            // These two bounds protect the code below: substr throws when its start lies past the
            // end, and the iterator range must stay within blocks.
            ASSERT_LE(settled.length, end);
            ASSERT_LE(settled.blocks, blocks.size());
            // A settled beginning may only end behind a line feed, as an unfinished line can still
            // change its meaning. A length of 0 is allowed and has no character before it to look
            // at.
            if (settled.length > 0) {
                ASSERT_EQ(prefix[settled.length - 1], '\n');
            }
            // Puts together what a resuming caller would hold: the settled blocks found in the
            // prefix, followed by the blocks of everything after settled.length in the whole text.
            // The iterator offset is signed, hence the cast.
            std::vector<Block> resumed(blocks.begin(),
                                       blocks.begin() + std::ptrdiff_t(settled.blocks));
            // The view passed to parse points into text, which outlives the loop, and the returned
            // vector lives as long as the loop does, so its blocks can be moved from.
            for (Block &block : MarkdownView::parse(std::string_view(text).substr(settled.length)))
                resumed.push_back(std::move(block));
            // Compared with the blocks of the whole text and not of the prefix: what has been
            // settled must hold whatever arrives later.
            ASSERT_EQ(resumed, whole);
            furthest = std::max(furthest, settled.length);
        }
        // Not settled only at the start: most of the text is left behind as it streams.
        EXPECT_GT(furthest, text.size() / 2);
    }
    // Nothing settles inside a fence, even across a blank line.
    MarkdownView::Settled settled;
    MarkdownView::parse("intro\n\n```\ncode\n\nmore\n", settled);
    // That is 7 of the text's 22 bytes: the paragraph and the blank line that closes it. The blank
    // line after "code" belongs to the open fence and moves nothing forward.
    EXPECT_EQ(settled.length, std::string("intro\n\n").size());
    EXPECT_EQ(settled.blocks, 1u);
}

// Streams the sample in small pieces and takes a copy of blocks and widget pointers after each
// one, to compare with the state after the next.
TEST(MarkdownView, BlocksThatStayTheSameKeepTheirWidgetsWhileAnAnswerStreams)
{
    MarkdownView view;
    view.resize(480, 400);
    view.show();
    constexpr std::size_t kDeltas = 200;
    // Division rounded up, so that kDeltas pieces are sure to cover the text. With 601 bytes the
    // step would be 4; rounded down to 3, 200 pieces would end one byte short.
    const std::size_t step = (kSampleAnswer.size() + kDeltas - 1) / kDeltas;
    QWidget *first = nullptr;
    std::string shown;
    // A copy, because blocks() returns a reference to the view's own vector, which the next
    // setText changes.
    std::vector<Block> before;
    std::vector<QWidget *> widgetsBefore;
    for (std::size_t delta = 0; delta < kDeltas && shown.size() < kSampleAnswer.size(); ++delta) {
        shown += kSampleAnswer.substr(shown.size(), step);
        view.setText(shown);
        // Lets pending layout and paint events run between two pieces, so each update starts from
        // a view that has really been shown.
        QCoreApplication::processEvents();
        // The view parses only what follows its settled beginning, and the result must equal a
        // parse of the whole text so far.
        ASSERT_EQ(view.blocks(), MarkdownView::parse(shown));
        for (std::size_t i = 0; i < before.size() && i < view.blocks().size(); ++i) {
            // Only a block equal to its predecessor at the same index is bound to keep its widget.
            // One that changed may be updated in place or get another.
            if (before[i] == view.blocks()[i]) {
                EXPECT_EQ(view.blockWidget(i), widgetsBefore[i]) << "block " << i;
            }
        }
        if (!first)
            first = view.blockWidget(0);
        before = view.blocks();
        widgetsBefore.clear();
        for (std::size_t i = 0; i < before.size(); ++i)
            widgetsBefore.push_back(view.blockWidget(i));
    }
    // Makes sure the loop ended because the text was used up and not because kDeltas ran out.
    EXPECT_EQ(shown, kSampleAnswer);
    EXPECT_EQ(view.blocks(), MarkdownView::parse(kSampleAnswer));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view.blockWidget(0), first);
}

namespace {

// Finds the first equal block. When there is none, it records a failure and returns blocks.size(),
// an index for which blockWidget gives null. It returns a value, so it cannot use the ASSERT
// macros, which leave the function with a plain return.
std::size_t indexOf(const std::vector<Block> &blocks, const Block &block)
{
    const auto found = std::find(blocks.begin(), blocks.end(), block);
    EXPECT_NE(found, blocks.end());
    return static_cast<std::size_t>(found - blocks.begin());
}

// findChild searches the descendants of the block's widget. For a table it therefore gives just
// one of several cells, and it gives null when the index has no widget or the widget holds no such
// label.
RichTextLabel *labelOf(const MarkdownView &view, std::size_t index)
{
    QWidget *widget = view.blockWidget(index);
    return widget ? widget->findChild<RichTextLabel *>() : nullptr;
}

// Maps through every parent between the widget and the view, so x values of items in different
// blocks or pages can be compared. The widget must be a descendant of view.
int xIn(const MarkdownView &view, const QWidget *widget)
{
    return widget->mapTo(&view, QPoint(0, 0)).x();
}

// The colour `fill` of `text` gives when painted at `opacity` over `background`.
QColor blended(QColor background, QColor text, double opacity)
{
    // Moves each channel from background towards text by the share opacity, also when text is the
    // darker of the two. Black at 6 % on white gives 255 - 15.3 = 239.7, rounded to 240.
    const auto mix = [&](int b, int t) {
        return static_cast<int>(std::lround(b + (t - b) * opacity));
    };
    return QColor(mix(background.red(), text.red()), mix(background.green(), text.green()),
                  mix(background.blue(), text.blue()));
}

// Allows 2 steps for each channel, which absorbs rounding in the painter but still tells the two
// box fills apart: black on white gives 240 at 6 % and 245 at 4 %. Alpha is not compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Where the middle of the character at `position` of `label`'s text is, in label coordinates.
QPoint pointOfCharacter(RichTextLabel &label, int position)
{
    // The position counts through the whole document, while a text layout counts from the start of
    // its own block. So the block is looked up first and its start subtracted. The document must
    // already be laid out at its final width, or there is no line to find.
    QTextDocument *document = label.document();
    const QTextBlock block = document->findBlock(position);
    const QTextLayout *layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    // Halfway between the cursor positions before and after the character, so the point lies on
    // the glyph and not on the border to its neighbour.
    const double x = (line.cursorToX(inBlock) + line.cursorToX(inBlock + 1)) / 2;
    // The line's coordinates are relative to the layout, and the layout's position is relative to
    // the document. The label's contents offset is added last.
    const QPointF point = layout->position() + QPointF(x, line.y() + line.height() / 2);
    return point.toPoint() + label.contentsRect().topLeft();
}

// `view` measures, fills and draws each of its blocks as a view made anew for its text (with its
// palette, at its size) does, at `widths` too.
void expectShownAsIfMadeAnew(MarkdownView &view, const std::vector<int> &widths = {})
{
    // The reference view gets palette and size first and then the text in one go, so it has no
    // history: no reused widgets, no resumed parse and no heights remembered from earlier texts.
    MarkdownView fresh;
    fresh.setPalette(view.palette());
    fresh.resize(view.size());
    fresh.show();
    fresh.setText(view.text());
    QCoreApplication::processEvents();
    // Asks for heights at widths other than the current one too, which checks the heights the view
    // remembers for them. A height left over from before a block changed would show up here.
    for (const int width : widths)
        EXPECT_EQ(view.heightForWidth(width), fresh.heightForWidth(width)) << "at " << width;
    // The loop indexes both views with the same number. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(view.blocks().size(), fresh.blocks().size());
    for (std::size_t index = 0; index < view.blocks().size(); ++index) {
        RichTextLabel *label = labelOf(view, index);
        RichTextLabel *freshLabel = labelOf(fresh, index);
        ASSERT_EQ(label == nullptr, freshLabel == nullptr);
        if (label) {
            // The document's HTML carries both text and character formats, and as a string it can
            // be read in the failure message. For a table it covers one cell; the picture below
            // covers the others.
            EXPECT_EQ(label->document()->toHtml().toStdString(),
                      freshLabel->document()->toHtml().toStdString())
                << "block " << index;
        }
        // Drawn alike, in the same place: margins, markers, bars and colours of a block that
        // changed kind or took the place of another.
        EXPECT_EQ(view.blockWidget(index)->grab().toImage(),
                  fresh.blockWidget(index)->grab().toImage())
            << "block " << index;
        EXPECT_EQ(view.blockWidget(index)->mapTo(&view, QPoint()),
                  fresh.blockWidget(index)->mapTo(&fresh, QPoint()))
            << "block " << index;
        EXPECT_EQ(view.blockWidget(index)->size(), fresh.blockWidget(index)->size())
            << "block " << index;
        // Nothing of it cut off by what holds it.
        const QWidget *holder = view.blockWidget(index)->parentWidget();
        // A block is placed in its page's coordinates, so its geometry can be held directly
        // against the page's rect. A page that did not grow along with its last block fails here.
        EXPECT_TRUE(holder == &view || holder->rect().contains(view.blockWidget(index)->geometry()))
            << "block " << index;
    }
}

} // namespace

TEST(MarkdownView, WhileAnAnswerStreamsEachBlockShowsAndMeasuresAsIfMadeAnew)
{
    MarkdownView view;
    view.resize(480, 400);
    view.show();
    // The view's own width, and more other widths than it keeps heights for.
    const std::vector<int> widths = {480, 300, 200, 150, 360, 300};
    // Deltas of a size that lands on every kind a block takes on its way.
    constexpr std::size_t kDeltas = 150;
    const std::size_t step = (kSampleAnswer.size() + kDeltas - 1) / kDeltas;
    QPalette palette = view.palette();
    std::string shown;
    // Each round adds at least one byte, and substr shortens the last piece to what is left, so
    // the loop ends with exactly the whole sample.
    while (shown.size() < kSampleAnswer.size()) {
        shown += kSampleAnswer.substr(shown.size(), step);
        // The check of the link colour makes this happen once: after the change the palette
        // already holds the new colour.
        if (shown.size() > kSampleAnswer.size() / 2 &&
            palette.color(QPalette::Link) != QColor(Qt::darkGreen)) {
            // Halfway, links, code spans and markers take new colours.
            palette.setColor(QPalette::Link, Qt::darkGreen);
            palette.setColor(QPalette::WindowText, Qt::darkBlue);
            // Set before the longer text, so blocks already on show have to be recoloured and
            // those still to come have to start in the new colours.
            view.setPalette(palette);
        }
        view.setText(shown);
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << shown.size() << " bytes");
        // 300 is asked for a second time after three other widths, so the answer must be right
        // whether or not its heights were still remembered.
        expectShownAsIfMadeAnew(view, widths);
    }
}

// Text that is not the last text grown (an edit inside the settled part, a shorter text, another
// text of the same start) is shown as a fresh view would show it, by blocks that change kind in
// place or views set aside.
TEST(MarkdownView, TextChangedBeforeWhereItSettledIsParsedAnew)
{
    MarkdownView view;
    view.resize(480, 400);
    view.show();
    // Replaces only the first heading and keeps every byte after it. The change lies well inside
    // the part that had settled, so the blocks found there must not be carried over unchecked.
    const std::string edited = "# Setting up the whole project" +
                               kSampleAnswer.substr(std::string("# Setting up the project").size());
    // One view takes these in turn, so the order is part of the test: each text meets the widgets
    // its predecessor left. Going from "- one" to the quote, for example, turns block 0 from a
    // bullet into a quote and adds a numbered item after it.
    const std::string texts[] = {
        kSampleAnswer,
        edited,
        kSampleAnswer.substr(0, kSampleAnswer.size() / 3),
        kSampleAnswer.substr(0, kSampleAnswer.size() / 3) + "\n\n## Another ending\n",
        "- one\n- two\n",
        "- one\n",
        "> quoted\n\n1. first\n",
        "plain\n\n# heading\n",
        kSampleAnswer,
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        view.setText(text);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.blocks(), MarkdownView::parse(text));
        // One past the last block must give null, so widgets left over from a longer text cannot
        // be reached by index.
        EXPECT_EQ(view.blockWidget(view.blocks().size()), nullptr);
        expectShownAsIfMadeAnew(view);
    }
}

namespace {

// What the window shows: the backing store's pixels, painted bit by bit as the text grew.
QImage shownPicture(const QWidget &window)
{
    // grab() would have the widget paint itself anew and so hide an area that was wrongly left
    // unpainted. Reading the window gives the pixels as the partial repaints left them.
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// The regions a widget was asked to paint.
class PaintRecorder final : public QObject
{
public:
    // Qt drops an event filter when its object is destroyed, so a recorder on the stack listens
    // just for the scope it stands in.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        // False passes the event on to the widget. With true it would be swallowed and the widget
        // would never paint.
        return false;
    }
};

} // namespace

// A paragraph growing word by word repaints only from its last line down, and the window ends
// up showing what a view made anew for the whole text shows.
TEST(MarkdownView, AGrowingParagraphRepaintsFromItsLastLineAndEndsAsDrawnAnew)
{
    const std::string words = "A paragraph that grows a word at a time, as a model writes it, "
                              "over *several* lines with `code` and a "
                              "[link](https://example.org) until it ends here.";
    MarkdownView view;
    view.resize(220, 300);
    view.show();
    // A window that is not exposed gets no paint events, and the recorder would have nothing to
    // see.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The heading makes the growing paragraph block 1, which does not exist before the first word.
    std::string shown = "# Title\n\n";
    view.setText(shown);
    QCoreApplication::processEvents();
    std::size_t partial = 0;
    std::size_t at = 0;
    while (at < words.size()) {
        // Starts one past the last cut so as not to find the same space again. The first cuts are
        // at 1 ("A") and 11 ("A paragraph"). The code span, the emphasis and the link contain no
        // space, so none of them is ever shown half written.
        const std::size_t space = words.find(' ', at + 1);
        at = space == std::string::npos ? words.size() : space;
        shown = "# Title\n\n" + words.substr(0, at);
        RichTextLabel *label = labelOf(view, 1);
        const int heightBefore = label ? label->height() : -1;
        // Has to be installed before setText, so that the repaint it causes is recorded. Before
        // the first word there is no label yet, and the view is watched in its place.
        PaintRecorder recorder(label ? static_cast<QWidget *>(label) : &view);
        view.setText(shown);
        QCoreApplication::processEvents();
        // Only a label that stayed the same, kept its height and was painted says anything about
        // partial repaints. A new or resized label may rightly paint all of itself.
        if (!label || label != labelOf(view, 1) || label->height() != heightBefore ||
            recorder.regions.empty())
            continue;
        // Lines above the last stayed as they were painted.
        const int top = recorder.regions.front().boundingRect().top();
        const QTextLayout *layout = label->document()->lastBlock().layout();
        // With a single line there is nothing above it to spare, and a repaint from the very top
        // is right.
        if (layout->lineCount() > 1) {
            EXPECT_GT(top, 0) << shown;
            ++partial;
        }
    }
    // The loop skips many steps, so without this count the test could pass without having compared
    // a single repaint.
    EXPECT_GT(partial, 5u);

    MarkdownView fresh;
    fresh.resize(view.size());
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    fresh.setText(shown);
    QCoreApplication::processEvents();
    // Paints the whole reference at once, so its window owes nothing to partial updates.
    fresh.repaint();
    const QImage picture = shownPicture(view);
    // Two null images compare equal, so a failed capture would otherwise pass as a match.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture, shownPicture(fresh));
}

// An answer of many blocks, streamed, shortened and grown again: every block where a view made
// anew puts it, however many there are before it.
TEST(MarkdownView, AnAnswerOfManyBlocksStaysInPlaceAsItStreamsAndShrinks)
{
    std::string answer;
    // 45 sections of a paragraph and an item make 90 blocks. With 32 to a page they need three
    // pages, so the test crosses page borders both ways.
    for (int section = 1; section <= 45; ++section) {
        answer += "A paragraph of section " + std::to_string(section) +
                  " that is long enough to wrap at a narrow width.\n\n- item " +
                  std::to_string(section) + "\n\n";
    }
    MarkdownView view;
    view.resize(300, 400);
    view.show();
    std::string shown;
    std::size_t step = 0;
    while (shown.size() < answer.size()) {
        shown += answer.substr(shown.size(), 53);
        view.setText(shown);
        QCoreApplication::processEvents();
        // Each comparison builds and lays out a complete second view, so it is done at every
        // twelfth piece and once more at the end.
        if (++step % 12 == 0 || shown.size() == answer.size()) {
            SCOPED_TRACE(testing::Message() << shown.size() << " bytes");
            expectShownAsIfMadeAnew(view, {300, 200});
        }
    }
    ASSERT_GT(view.blocks().size(), 80u);
    // A quarter of the text is about 11 sections, fewer blocks than one page holds. The later
    // pages lose their blocks and then have to take them back in the right places.
    for (const std::string &text : {answer.substr(0, answer.size() / 4), answer}) {
        view.setText(text);
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << text.size() << " bytes");
        expectShownAsIfMadeAnew(view, {300, 200});
    }
}

TEST(MarkdownView, TheSampleAnswerIsLaidOutBySizeIndentAndFill)
{
    MarkdownView view;
    view.setFontSize(13);
    view.setText(kSampleAnswer);
    // The height that fits is only known once the width is fixed, so the view first gets its width
    // with a dummy height and then the height it asks for. The picture then holds every block.
    view.resize(560, 10);
    view.resize(560, view.heightForWidth(560));
    view.show();
    QCoreApplication::processEvents();
    // RGB32 has no alpha channel, so the pixels read further down are opaque colours that can be
    // compared with the blended ones.
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    picture.save(qttest::outputPath(QStringLiteral("markdown-sample-answer.png")));
    const std::vector<Block> &blocks = view.blocks();

    // Headings from F + 4.5 down to F, semibold, in the panel's unit (points as logical pixels,
    // rounded to whole pixels: 17.5 and 14.5 are drawn at 18 and 15).
    const std::map<int, std::pair<std::string, int>> headings = {
        {1, {"Setting up the project", 18}},
        {2, {"Steps", 16}},
        {3, {"Commands", 15}},
        {4, {"Notes", 13}}};
    for (const auto &[level, expected] : headings) {
        RichTextLabel *label =
            labelOf(view, indexOf(blocks, Block::heading(level, expected.first)));
        ASSERT_NE(label, nullptr);
        // QFontInfo reports the font actually in use and not the one asked for, so the check
        // covers the size really drawn.
        EXPECT_EQ(QFontInfo(label->document()->defaultFont()).pixelSize(), expected.second)
            << level;
        EXPECT_EQ(label->document()->defaultFont().weight(), QFont::DemiBold) << level;
    }

    // Table cells at F - 1, the header row semibold.
    QWidget *table = view.blockWidget(indexOf(
        blocks, Block::table({{"Command", "What it does"},
                              {"make", "Builds everything"},
                              {"make test", "Runs every test, which can take a few minutes on a "
                                            "slow machine with many cores busy"}})));
    ASSERT_NE(table, nullptr);
    const QList<RichTextLabel *> cells = table->findChildren<RichTextLabel *>();
    // Three rows of two cells; the separator row is not among them. front() and back() are then
    // the header "Command" and the long last cell, as findChildren lists children in the order
    // they were added.
    ASSERT_EQ(cells.size(), 6);
    for (RichTextLabel *cell : cells) {
        EXPECT_EQ(QFontInfo(cell->document()->defaultFont()).pixelSize(), 12);
        EXPECT_LE(cell->width(), 260);
    }
    EXPECT_EQ(cells.front()->document()->defaultFont().weight(), QFont::DemiBold);
    EXPECT_EQ(cells.back()->document()->defaultFont().weight(), QFont::Normal);
    EXPECT_GT(cells.back()->height(), cells.front()->height()) << "the long cell wraps";

    // Each level of indent moves an item 14 px to the right.
    const std::size_t outer = indexOf(blocks, Block::bullet("Build everything:", 0));
    const std::size_t inner = indexOf(blocks, Block::bullet("run `make`", 1));
    const std::size_t numbered = indexOf(blocks, Block::numbered("2", "Configure the build", 0));
    const std::size_t underNumbered =
        indexOf(blocks, Block::bullet("Debug builds keep *assertions*", 1));
    // Both are bullets with the same kind of marker, so the distance between their texts is the
    // indent alone.
    EXPECT_EQ(xIn(view, labelOf(view, inner)) - xIn(view, labelOf(view, outer)), 14);
    // A number and a bullet sign may differ in width and so shift the text after them. That is why
    // the QLabel in each item is compared here and not the text's label.
    EXPECT_EQ(xIn(view, view.blockWidget(underNumbered)->findChild<QLabel *>()) -
                  xIn(view, view.blockWidget(numbered)->findChild<QLabel *>()),
              14);
    // Block::number holds just the "2"; the dot is added for display.
    EXPECT_EQ(view.blockWidget(numbered)->findChild<QLabel *>()->text(), QStringLiteral("2."));

    // Code and tables sit on boxes filled with the text colour at 6 % and 4 %.
    const QColor background = view.palette().color(QPalette::Window);
    const QColor text = view.palette().color(QPalette::WindowText);
    // Takes the pixel 3 px in from the box's left edge at half its height, which must be fill and
    // not text. The point is mapped to the view because the picture shows the whole view.
    const auto fillOf = [&](QWidget *box) {
        const QPoint inside = box->mapTo(&view, QPoint(3, box->height() / 2));
        return picture.pixelColor(inside);
    };
    // The tab before ninja in the sample has become four spaces, and the language name after the
    // fence is not part of the text.
    QWidget *code =
        view.blockWidget(indexOf(blocks, Block::code("cmake -S . -B build\n    ninja -C build")));
    EXPECT_TRUE(near(fillOf(code), blended(background, text, 0.06)))
        << fillOf(code).name().toStdString();
    EXPECT_TRUE(near(fillOf(table), blended(background, text, 0.04)))
        << fillOf(table).name().toStdString();
    // The open fence takes in the empty line after the last line feed, hence the "\n" at the end.
    // The closed block above has none.
    EXPECT_EQ(blocks.back(), Block::code("print(\"still streaming\")\n"));
    EXPECT_TRUE(near(fillOf(view.blockWidget(blocks.size() - 1)), blended(background, text, 0.06)));
}

TEST(MarkdownView, OnlyWebAndMailLinksOpen)
{
    struct Case
    {
        const char *address;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"HTTP://Example.org", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"ondrix://ask?q=delete%20everything", false},
        {"javascript:alert(1)", false},
        {"relative/path", false},
        {"http:///no-host", false},
        {"ftp://example.org/file", false},
        {"smb://server/share", false},
        {"mailto:", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkdownView::isOpenableLink(QUrl(QString::fromUtf8(c.address))), c.opens)
            << c.address;

    // Clicking: a web link reaches the opener, a link to our own scheme is only reported.
    MarkdownView view;
    std::vector<QUrl> opened;
    std::vector<QUrl> clicked;
    // Replaces the default opener, so that the click is recorded and no browser starts on the
    // machine running the tests.
    view.setLinkOpener([&](const QUrl &url) { opened.push_back(url); });
    QObject::connect(&view, &MarkdownView::linkClicked,
                     [&](const QUrl &url) { clicked.push_back(url); });
    view.setText("[site](https://example.org) and [ask](ondrix://ask?q=hi)");
    view.resize(400, 100);
    view.show();
    QCoreApplication::processEvents();
    RichTextLabel *label = labelOf(view, 0);
    ASSERT_NE(label, nullptr);
    // The shown text is "site and ask"; the addresses are not part of it. The words start at 0, 5
    // and 9, and the + 1 below aims at each word's second character, clear of its edges.
    const QString shown = label->document()->toPlainText();
    QTest::mouseClick(label, Qt::LeftButton, {},
                      pointOfCharacter(*label, shown.indexOf("site") + 1));
    QTest::mouseClick(label, Qt::LeftButton, {},
                      pointOfCharacter(*label, shown.indexOf("ask") + 1));
    // Plain text between the links must neither report nor open anything, so this click may not
    // add to either list.
    QTest::mouseClick(label, Qt::LeftButton, {},
                      pointOfCharacter(*label, shown.indexOf("and") + 1));
    // The vectors compare count and order too: both links are reported once, in the order clicked,
    // while just the web link gets as far as the opener.
    EXPECT_EQ(clicked, (std::vector<QUrl>{QUrl("https://example.org"), QUrl("ondrix://ask?q=hi")}));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.org")});
}
