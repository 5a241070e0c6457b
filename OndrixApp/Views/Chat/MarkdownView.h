#pragma once
// Shows one of the assistant's Markdown answers in the transcript, also while it is still
// streaming. A small line-based block parser (parse) splits the text into headings, paragraphs,
// bullet and numbered items, code blocks, tables, quotes and rules; each block's text gets its
// inline formatting (bold, italics, code spans, strikethrough, links) from inlineText and is drawn
// through QTextCursor and QTextCharFormat, never as HTML. The parser needs no look-ahead, so a
// half-streamed answer (an open code fence, a table still growing) shows sensibly at every step,
// and when the text grows, blocks that stayed the same keep their widgets.
//
// parse and inlineText are pure and use no Qt: call them from any thread. The view itself is a
// widget: GUI thread only.

#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

class MarkdownView final : public QWidget
{
    Q_OBJECT

public:
    // One block of an answer. Equal when kind and payload are equal.
    struct Block
    {
        enum class Kind { heading, paragraph, bullet, numbered, code, table, quote, rule };

        Kind kind = Kind::paragraph;
        int level = 0;      // heading: 1 to 6
        std::string number; // numbered: the number characters before the "."
        std::string text;   // heading, paragraph, bullet, numbered, code and quote
        int indent = 0;     // bullet and numbered: leading spaces halved
        std::vector<std::vector<std::string>> rows; // table: the cells of each row

        static Block heading(int level, std::string text);
        static Block paragraph(std::string text);
        static Block bullet(std::string text, int indent);
        static Block numbered(std::string number, std::string text, int indent);
        static Block code(std::string text);
        static Block table(std::vector<std::vector<std::string>> rows);
        static Block quote(std::string text);
        static Block rule();

        friend bool operator==(const Block &, const Block &) = default;
    };

    // A text with its inline formatting: runs of text in order, each with its own styles.
    struct AttributedText
    {
        struct Run
        {
            std::string text;
            bool strong = false;
            bool emphasis = false;
            bool code = false;
            bool strikethrough = false;
            std::string link; // the link's address as written; empty outside links

            friend bool operator==(const Run &, const Run &) = default;
        };

        std::vector<Run> runs;

        // The text without its formatting.
        std::string plainText() const;

        friend bool operator==(const AttributedText &, const AttributedText &) = default;
    };

    // The blocks of a Markdown text, in source order. Never fails; one pass over the lines.
    static std::vector<Block> parse(std::string_view text);

    // The beginning of a text whose blocks no text added after it can change: it ends with a
    // line after which no paragraph, table or code block is open. The first `blocks` blocks of
    // the text are those of its first `length` characters; the text's other blocks are those of
    // the rest, parsed alone.
    struct Settled
    {
        std::size_t length = 0;
        std::size_t blocks = 0;
    };
    // parse(), also telling the longest settled beginning of `text`.
    static std::vector<Block> parse(std::string_view text, Settled &settled);

    // The inline formatting of a block's text: emphasis, strong emphasis, code spans,
    // strikethrough and links; raw HTML is not interpreted. Block syntax, line feeds and runs of
    // spaces stay as written. Should the inline parser fail, the whole text comes back as one
    // plain run.
    static AttributedText inlineText(std::string_view text);

    // Whether a link in an answer may be opened: only http, https and mailto addresses. Answers
    // come from the model, so a link must not reach other schemes (local files, our own URL
    // scheme, which can run prompts, or any other handler on the desktop).
    static bool isOpenableLink(const QUrl &url);

    explicit MarkdownView(QWidget *parent = nullptr);
    ~MarkdownView() override;

    // The Markdown source. Setting it re-parses it; blocks that did not change keep their
    // widgets and a block that only grew is updated in place.
    const std::string &text() const { return m_text; }
    void setText(std::string text);

    // The base font size in points, the panel's unit (one point is one logical pixel, like every
    // text of the transcript; 13 there); headings and code are sized from it.
    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);

    // The blocks on show and the widget of each, in order.
    const std::vector<Block> &blocks() const { return m_blocks; }
    QWidget *blockWidget(std::size_t index) const;

    // Opens a clicked link that isOpenableLink accepts; the desktop's handler by default.
    void setLinkOpener(std::function<void(const QUrl &)> opener);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // A link was clicked, whether or not it was opened.
    void linkClicked(const QUrl &url);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild(bool restyle);
    void openLink(const QString &href);
    // Measures the blocks from `from` on whose height is unknown at the view's width, and puts
    // every block from `from` on in its place.
    void stack(std::size_t from);
    // The heights known at `width` (not the view's own), one for each block.
    std::vector<int> &heightsAt(int width) const;

    std::string m_text;
    double m_fontSize = 13;
    std::vector<Block> m_blocks;
    // The settled beginning of m_text: while an answer grows, only what follows it is parsed
    // again and compared with the blocks on show.
    Settled m_settled;
    // The blocks stand one below the other, each as high as it needs at the view's width. The
    // view stacks them itself: a box layout would look at every block whenever one changes,
    // which a long answer streaming in cannot afford.
    std::vector<QWidget *> m_widgets; // one per block, children of the pages
    // The blocks in pages of kPageBlocks, children of the view, each as high as its blocks: Qt
    // looks at every child of a widget it paints or whose children moved, and an answer has
    // hundreds of blocks while a frame changes the last.
    static constexpr std::size_t kPageBlocks = 32;
    std::vector<QWidget *> m_pages;
    // The page that holds block `index`, made (shown, empty) when there is none yet.
    QWidget *pageFor(std::size_t index);
    std::vector<int> m_heights; // each block's height at m_stackWidth; -1 when unknown
    // Each block's height at the other widths layouts ask about (their preferred width), like
    // m_heights: a streaming answer changes one block a frame, and measuring every block for
    // every question would grow with the answer. The latest width asked comes first.
    struct HeightsAt
    {
        int width = 0;
        std::vector<int> heights;
    };
    mutable std::vector<HeightsAt> m_heightsElsewhere;
    // Hidden views of blocks gone, the latest last: a streaming answer's last block changes kind
    // and comes and goes (a line of a table is a paragraph until its closing bar), and making a
    // widget is the dearest part of showing a block.
    std::vector<QWidget *> m_spares;
    int m_stackWidth = -1;
    int m_stackHeight = 0;
    int m_hintWidth = 0; // the widest block's preferred width
    std::function<void(const QUrl &)> m_opener;
};

} // namespace ondrix
