#include "OndrixApp/Views/Chat/MarkdownView.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace ondrix {
namespace {

using Block = MarkdownView::Block;
using panelstyle::withAlpha;

constexpr int kBlockSpacing = 6;
constexpr int kIndentStep = 14;
constexpr int kMarkerSpacing = 6;
constexpr int kQuoteSpacing = 8;
constexpr int kQuoteBarWidth = 3;
constexpr int kHeadingSpaceAbove = 4;
constexpr int kBoxPadding = 8;
constexpr double kBoxRadius = 6;
constexpr double kCodeFill = 0.06;
constexpr double kTableFill = 0.04;
constexpr int kCellSpacingX = 12;
constexpr int kCellSpacingY = 4;
constexpr int kMaximumCellWidth = 260;

// What the blocks are drawn with: sizes derive from the base size F in points, the panel's
// unit for every text.
struct Style
{
    double fontSize = 13;
    // The view's palette. Its children's palettes are not yet new when the view hears of a
    // change: code spans and links take their colours from this one.
    QPalette palette;
    std::function<void(const QString &)> openLink;

    QFont font(double points, QFont::Weight weight = QFont::Normal) const
    {
        return panelstyle::systemFont(points, weight);
    }

    QFont monospaced(double points) const { return panelstyle::monospacedFont(points); }
};

// The palette's text colour at half strength, for markers and quotes.
QColor secondaryColor(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.5);
}

using Run = MarkdownView::AttributedText::Run;

// What a label was last filled with: a text that only grew is added to the end of its document,
// not filled in anew (a streaming answer grows its last paragraph every frame).
struct Filled
{
    std::vector<Run> runs;
    QFont font;
    QFont codeFont;
    QPalette palette; // the colours of its code spans and links

    bool sameLook(const QFont &otherFont, const QFont &otherCodeFont,
                  const QPalette &otherPalette) const
    {
        return font == otherFont && codeFont == otherCodeFont && palette == otherPalette;
    }
};

QTextCharFormat formatOf(const Run &run, const QPalette &palette, const QFont &codeFont)
{
    QTextCharFormat format;
    if (run.strong)
        format.setFontWeight(QFont::Bold);
    if (run.emphasis)
        format.setFontItalic(true);
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    if (run.code) {
        format.setFontFamilies(codeFont.families());
        format.setFontFixedPitch(true);
        format.setBackground(withAlpha(palette.color(QPalette::WindowText), 0.08));
    }
    if (!run.link.empty()) {
        format.setAnchor(true);
        format.setAnchorHref(QString::fromStdString(run.link));
        format.setForeground(palette.brush(QPalette::Link));
        format.setFontUnderline(true);
    }
    return format;
}

bool sameFormatting(const Run &a, const Run &b)
{
    return a.strong == b.strong && a.emphasis == b.emphasis && a.code == b.code &&
           a.strikethrough == b.strikethrough && a.link == b.link;
}

// Whether `now` is `before` with text added at its end: every run of `before` but the last the
// same, the last one grown (or the same), and perhaps new runs after it.
bool onlyGrew(const std::vector<Run> &before, const std::vector<Run> &now)
{
    if (before.empty() || now.size() < before.size())
        return false;
    const std::size_t last = before.size() - 1;
    return std::equal(before.begin(), before.begin() + std::ptrdiff_t(last), now.begin()) &&
           sameFormatting(before[last], now[last]) &&
           now[last].text.compare(0, before[last].text.size(), before[last].text) == 0;
}

// Fills `label`'s document with the inline-formatted `text`; with `filled`, what it was filled
// with before, only adds what `text` added to it when it can.
void fillInline(RichTextLabel &label, const std::string &text, const QFont &font,
                const QFont &codeFont, const QPalette &palette, Filled *filled = nullptr)
{
    std::vector<Run> runs = MarkdownView::inlineText(text).runs;
    QTextDocument &document = *label.document();
    QTextCursor cursor(&document);
    // One edit: the document lays itself out once at its end, not once for every run.
    if (filled && filled->sameLook(font, codeFont, palette) && onlyGrew(filled->runs, runs)) {
        if (runs == filled->runs)
            return;
        const int keptAbove = label.keptAboveAppending();
        // A document of no size lays nothing out: the text is laid out once, unwrapped, after
        // it has grown, not also before at the width it was at and again as it grows.
        document.setPageSize(QSizeF(0, 0));
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        const std::size_t last = filled->runs.size() - 1;
        cursor.insertText(
            QString::fromStdString(runs[last].text.substr(filled->runs[last].text.size())),
            formatOf(runs[last], palette, codeFont));
        for (std::size_t index = last + 1; index < runs.size(); ++index)
            cursor.insertText(QString::fromStdString(runs[index].text),
                              formatOf(runs[index], palette, codeFont));
        cursor.endEditBlock();
        document.setTextWidth(-1);
        *filled = {std::move(runs), font, codeFont, palette};
        label.contentAppended(keptAbove);
        return;
    }
    document.clear();
    document.setDefaultFont(font);
    // Filled unwrapped, which is the first measure the label takes (its natural width).
    document.setTextWidth(-1);
    label.setFont(font);
    cursor.beginEditBlock();
    for (const Run &run : runs)
        cursor.insertText(QString::fromStdString(run.text), formatOf(run, palette, codeFont));
    cursor.endEditBlock();
    if (filled)
        *filled = {std::move(runs), font, codeFont, palette};
    label.contentChanged();
}

RichTextLabel *makeLabel(QWidget *parent, const Style &style)
{
    auto *label = new RichTextLabel(parent);
    QObject::connect(label, &RichTextLabel::linkActivated, label,
                     [open = style.openLink](const QString &href) { open(href); });
    return label;
}

// A block's widget: keeps itself in step with a block of one kind.
class BlockView : public QWidget
{
public:
    using QWidget::QWidget;

    // Shows `block` in place; false when it is of another kind and needs a widget of its own.
    virtual bool present(const Block &block, const Style &style) = 0;
};

// Heading, paragraph, bullet, numbered item and quote: one formatted text, with a marker or a
// bar before it for items and quotes. It takes any of these kinds in place: while an answer
// streams, a block often starts as a paragraph ("1", "#", "-") and becomes an item or a heading
// a delta later.
class TextBlockView final : public BlockView
{
public:
    TextBlockView(const Style &style, QWidget *parent) : BlockView(parent)
    {
        m_label = makeLabel(this, style);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool present(const Block &block, const Style &style) override
    {
        if (!isText(block.kind))
            return false;
        setKind(block.kind);
        colour(style.palette);
        const double F = style.fontSize;
        QFont font = style.font(F);
        if (block.kind == Block::Kind::heading) {
            font = style.font(F + std::max(0, 4 - block.level) * 1.5, QFont::DemiBold);
            m_margins = QMargins(0, kHeadingSpaceAbove, 0, 0);
        } else if (isItem(block.kind)) {
            m_margins = QMargins(block.indent * kIndentStep, 0, 0, 0);
            m_marker->setFont(font);
            m_marker->setText(block.kind == Block::Kind::bullet
                                  ? QStringLiteral("\u2022")
                                  : QString::fromStdString(block.number) + QLatin1Char('.'));
        } else {
            m_margins = QMargins();
        }
        fillInline(*m_label, block.text, font, style.monospaced(F), style.palette, &m_filled);
        place();
        return true;
    }

    // Laid out by hand, as a row would lay it out: a box layout here would be asked again about
    // every block of a streaming answer at each frame.
    QSize sizeHint() const override { return around(m_label->sizeHint()); }
    QSize minimumSizeHint() const override { return around(m_label->minimumSizeHint()); }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QSize before = beforeLabel();
        return m_margins.top() +
               std::max(before.height(), m_label->heightForWidth(labelWidth(width))) +
               m_margins.bottom();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        BlockView::resizeEvent(event);
        place();
    }

private:
    static bool isText(Block::Kind kind)
    {
        return kind == Block::Kind::heading || kind == Block::Kind::paragraph || isItem(kind) ||
               kind == Block::Kind::quote;
    }

    static bool isItem(Block::Kind kind)
    {
        return kind == Block::Kind::bullet || kind == Block::Kind::numbered;
    }

    // What stands before the text: the marker or the bar and the space after it; its height is
    // the marker's (the bar is as high as the text).
    QSize beforeLabel() const
    {
        if (m_marker && isItem(*m_kind))
            return {m_marker->sizeHint().width() + kMarkerSpacing, m_marker->sizeHint().height()};
        if (m_bar && m_kind == Block::Kind::quote)
            return {kQuoteBarWidth + kQuoteSpacing, 0};
        return {0, 0};
    }

    // The row's size around a text of size `label`.
    QSize around(QSize label) const
    {
        const QSize before = beforeLabel();
        return {m_margins.left() + before.width() + label.width() + m_margins.right(),
                m_margins.top() + std::max(before.height(), label.height()) + m_margins.bottom()};
    }

    int labelWidth(int width) const
    {
        return std::max(0, width - m_margins.left() - m_margins.right() - beforeLabel().width());
    }

    // The marker at the top, the bar as high as the row, the text in the rest (a quote's in the
    // middle of the row's height).
    void place()
    {
        const QRect row = rect().marginsRemoved(m_margins);
        int x = row.left();
        if (m_marker && isItem(*m_kind)) {
            const QSize marker = m_marker->sizeHint();
            m_marker->setGeometry(x, row.top(), marker.width(),
                                  std::min(row.height(), marker.height()));
            x += marker.width() + kMarkerSpacing;
        } else if (m_bar && m_kind == Block::Kind::quote) {
            m_bar->setGeometry(x, row.top(), kQuoteBarWidth, row.height());
            x += kQuoteBarWidth + kQuoteSpacing;
        }
        const int width = std::max(0, row.right() + 1 - x);
        int height = row.height();
        int y = row.top();
        if (m_kind == Block::Kind::quote) {
            height = std::min(
                height, m_label->heightForWidth(std::min(width, m_label->sizeHint().width())));
            y += (row.height() - height) / 2;
        }
        m_label->setGeometry(x, y, width, height);
    }

    // The marker and the bar are made when first needed and hidden when not.
    void setKind(Block::Kind kind)
    {
        if (m_kind == kind)
            return;
        m_kind = kind;
        const bool item = isItem(kind);
        const bool quote = kind == Block::Kind::quote;
        if (item && !m_marker) {
            m_marker = new QLabel(this);
            m_marker->setTextFormat(Qt::PlainText);
        }
        if (quote && !m_bar) {
            m_bar = new QFrame(this);
            m_bar->setAutoFillBackground(true);
        }
        if (m_marker)
            m_marker->setVisible(item);
        if (m_bar)
            m_bar->setVisible(quote);
    }

    // Markers, bars and quotes in the text colour at half strength, from the view's palette (a
    // new one reaches the view before its children).
    void colour(const QPalette &palette)
    {
        const QColor secondary = secondaryColor(palette);
        if (m_marker)
            setColour(*m_marker, QPalette::WindowText, secondary);
        if (m_bar)
            setColour(*m_bar, QPalette::Window, withAlpha(secondary, 0.4));
        m_label->setTextColor(m_kind == Block::Kind::quote ? secondary : QColor());
    }

    static void setColour(QWidget &widget, QPalette::ColorRole role, const QColor &colour)
    {
        if (widget.palette().color(role) == colour)
            return;
        QPalette palette = widget.palette();
        palette.setColor(role, colour);
        widget.setPalette(palette);
    }

    std::optional<Block::Kind> m_kind;
    QMargins m_margins;         // around the row: a heading's space above, an item's indent
    RichTextLabel *m_label;     // child
    QLabel *m_marker = nullptr; // child: the bullet or the number
    QFrame *m_bar = nullptr;    // child: the quote's bar
    Filled m_filled;            // what m_label shows
};

// Scrolls its content sideways only; as high as the content, plus the scroll bar when it shows.
class SidewaysScroller final : public QScrollArea
{
public:
    SidewaysScroller(QWidget *content, bool indicators, QWidget *parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(indicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setWidget(content);
        // The box behind shows through (setWidget() turned the content's filling on).
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, heightForWidth(0)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The content is never narrower than it needs to be; past that it scrolls.
        const QWidget *content = widget();
        const int contentWidth = std::max(width, content->minimumSizeHint().width());
        const int contentHeight = content->hasHeightForWidth()
                                      ? content->heightForWidth(contentWidth)
                                      : content->sizeHint().height();
        const bool bar = horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                         content->minimumSizeHint().width() > width;
        return contentHeight + (bar ? horizontalScrollBar()->sizeHint().height() : 0);
    }
};

// A rounded box filled with the text colour at a low opacity, behind code and tables.
class FilledBox : public BlockView
{
public:
    FilledBox(double fill, QWidget *parent) : BlockView(parent), m_fill(fill)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
        painter.fillPath(path, withAlpha(palette().color(QPalette::WindowText), m_fill));
    }

    QVBoxLayout *m_layout; // owned by this widget

private:
    const double m_fill;
};

class CodeBlockView final : public FilledBox
{
public:
    CodeBlockView(const Style &style, QWidget *parent) : FilledBox(kCodeFill, parent)
    {
        m_label = makeLabel(nullptr, style);
        m_label->setWrapping(false);
        m_label->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
        m_scroller = new SidewaysScroller(m_label, false, this);
        m_layout->addWidget(m_scroller);
    }

    bool present(const Block &block, const Style &style) override
    {
        if (block.kind != Block::Kind::code)
            return false;
        // Shown verbatim: no inline formatting inside code.
        const QFont font = style.monospaced(style.fontSize - 1);
        QTextDocument &document = *m_label->document();
        document.setDefaultFont(font);
        m_label->setFont(font);
        document.setPlainText(QString::fromStdString(block.text));
        m_label->contentChanged();
        m_scroller->updateGeometry();
        return true;
    }

private:
    RichTextLabel *m_label;       // child of the scroller
    SidewaysScroller *m_scroller; // child
};

class TableBlockView final : public FilledBox
{
public:
    TableBlockView(const Style &style, QWidget *parent) : FilledBox(kTableFill, parent)
    {
        m_grid = new QWidget;
        m_cells = new QGridLayout(m_grid);
        m_cells->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
        m_cells->setHorizontalSpacing(kCellSpacingX);
        m_cells->setVerticalSpacing(kCellSpacingY);
        m_cells->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_scroller = new SidewaysScroller(m_grid, true, this);
        m_layout->addWidget(m_scroller);
        m_style = style;
    }

    bool present(const Block &block, const Style &style) override
    {
        if (block.kind != Block::Kind::table)
            return false;
        m_style = style;
        // Rows stay as they were while a table grows; only new or changed rows are redrawn.
        std::size_t same = 0;
        while (same < m_rows.size() && same < block.rows.size() && m_rows[same] == block.rows[same])
            ++same;
        if (same < m_rows.size())
            clearFrom(same);
        for (std::size_t row = same; row < block.rows.size(); ++row)
            addRow(row, block.rows[row]);
        m_rows = block.rows;
        placeDivider();
        m_grid->updateGeometry();
        m_scroller->updateGeometry();
        return true;
    }

private:
    // Grid rows: the header row, the divider under it, then the other rows.
    static int gridRow(std::size_t row) { return row == 0 ? 0 : static_cast<int>(row) + 1; }

    void addRow(std::size_t row, const std::vector<std::string> &cells)
    {
        const double size = m_style.fontSize - 1;
        const QFont font = m_style.font(size, row == 0 ? QFont::DemiBold : QFont::Normal);
        std::vector<QWidget *> widgets;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            RichTextLabel *cell = makeLabel(m_grid, m_style);
            cell->setMaximumTextWidth(kMaximumCellWidth);
            QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            cell->setSizePolicy(policy);
            fillInline(*cell, cells[column], font, m_style.monospaced(size), m_style.palette);
            m_cells->addWidget(cell, gridRow(row), static_cast<int>(column),
                               Qt::AlignLeft | Qt::AlignTop);
            widgets.push_back(cell);
        }
        if (row == 0) {
            m_divider = new QFrame(m_grid);
            m_divider->setFrameShape(QFrame::HLine);
            m_divider->setFrameShadow(QFrame::Plain);
            QPalette palette = m_divider->palette();
            palette.setColor(QPalette::WindowText,
                             withAlpha(palette.color(QPalette::WindowText), 0.2));
            m_divider->setPalette(palette);
            widgets.push_back(m_divider);
        }
        // Shown at once: a layout leaves out hidden widgets, and a widget added to a visible
        // parent is only shown later, after the view has measured the table without its row.
        for (QWidget *widget : widgets)
            widget->show();
        if (m_widgets.size() <= row)
            m_widgets.resize(row + 1);
        m_widgets[row] = std::move(widgets);
    }

    // The divider spans every column any row has.
    void placeDivider()
    {
        if (!m_divider)
            return;
        int columns = 1;
        for (const auto &row : m_rows)
            columns = std::max(columns, static_cast<int>(row.size()));
        m_cells->removeWidget(m_divider);
        m_cells->addWidget(m_divider, 1, 0, 1, columns);
    }

    void clearFrom(std::size_t row)
    {
        for (std::size_t index = row; index < m_widgets.size(); ++index) {
            for (QWidget *widget : m_widgets[index]) {
                if (widget == m_divider)
                    m_divider = nullptr;
                m_cells->removeWidget(widget);
                delete widget;
            }
        }
        m_widgets.resize(std::min(row, m_widgets.size()));
    }

    Style m_style;
    QWidget *m_grid;              // child of the scroller
    QGridLayout *m_cells;         // owned by m_grid
    SidewaysScroller *m_scroller; // child
    QFrame *m_divider = nullptr;  // child of m_grid, after the first row
    std::vector<std::vector<std::string>> m_rows;
    std::vector<std::vector<QWidget *>> m_widgets; // the widgets of each row, in m_grid
};

class RuleBlockView final : public BlockView
{
public:
    explicit RuleBlockView(QWidget *parent) : BlockView(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, withAlpha(palette.color(QPalette::WindowText), 0.2));
        line->setPalette(palette);
        layout->addWidget(line);
    }

    bool present(const Block &block, const Style &) override
    {
        return block.kind == Block::Kind::rule;
    }
};

BlockView *makeBlockView(const Block &block, const Style &style, QWidget *parent)
{
    BlockView *view = nullptr;
    switch (block.kind) {
    case Block::Kind::code:
        view = new CodeBlockView(style, parent);
        break;
    case Block::Kind::table:
        view = new TableBlockView(style, parent);
        break;
    case Block::Kind::rule:
        view = new RuleBlockView(parent);
        break;
    default:
        view = new TextBlockView(style, parent);
        break;
    }
    view->present(block, style);
    return view;
}

// A block's view, shown: one of `spares` (views set aside) that takes the block, or a new one.
QWidget *viewFor(std::vector<QWidget *> &spares, const Block &block, const Style &style,
                 QWidget *parent)
{
    // The latest set aside first: it is the likeliest to be of the block's kind.
    for (auto spare = spares.rbegin(); spare != spares.rend(); ++spare) {
        auto *view = static_cast<BlockView *>(*spare);
        if (view->present(block, style)) {
            spares.erase(std::next(spare).base());
            if (view->parentWidget() != parent)
                view->setParent(parent);
            view->show();
            return view;
        }
    }
    BlockView *view = makeBlockView(block, style, parent);
    // Given a width before it shows, it is not first sized to its preferred size (which measures
    // it unwrapped) only to be placed in the stack right after.
    view->resize(parent->width(), 0);
    view->show();
    return view;
}

// Hides a view no block needs now and keeps it among `spares` for the next block that does.
void setAside(std::vector<QWidget *> &spares, QWidget *view)
{
    constexpr std::size_t kSparesKept = 4;
    view->hide();
    spares.push_back(view);
    if (spares.size() > kSparesKept) {
        spares.front()->deleteLater();
        spares.erase(spares.begin());
    }
}

} // namespace

QWidget *MarkdownView::pageFor(std::size_t index)
{
    const std::size_t page = index / kPageBlocks;
    while (m_pages.size() <= page) {
        auto *made = new QWidget(this);
        // Its blocks hang from its top: a page that grows paints only what it adds.
        made->setAttribute(Qt::WA_StaticContents);
        made->resize(width(), 0);
        made->show();
        m_pages.push_back(made);
    }
    return m_pages[page];
}

MarkdownView::MarkdownView(QWidget *parent)
    : QWidget(parent), m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The blocks hang from the top: as the answer grows, only what is new needs painting.
    setAttribute(Qt::WA_StaticContents);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setText(std::string text)
{
    if (text == m_text)
        return;
    // Blocks of a settled beginning that the new text keeps stay as they are.
    if (text.compare(0, m_settled.length, m_text, 0, m_settled.length) != 0)
        m_settled = {};
    m_text = std::move(text);
    rebuild(false);
}

void MarkdownView::setFontSize(double points)
{
    if (points == m_fontSize)
        return;
    m_fontSize = points;
    rebuild(true);
}

QWidget *MarkdownView::blockWidget(std::size_t index) const
{
    return index < m_widgets.size() ? m_widgets[index] : nullptr;
}

void MarkdownView::setLinkOpener(std::function<void(const QUrl &)> opener)
{
    m_opener = std::move(opener);
}

void MarkdownView::openLink(const QString &href)
{
    const QUrl url(href);
    emit linkClicked(url);
    if (isOpenableLink(url) && m_opener)
        m_opener(url);
}

namespace {

int measure(const QWidget *block, int width)
{
    return block->hasHeightForWidth() ? block->heightForWidth(width) : block->sizeHint().height();
}

} // namespace

QSize MarkdownView::sizeHint() const
{
    const int width = m_stackWidth > 0 ? m_stackWidth : m_hintWidth;
    return {m_hintWidth, heightForWidth(width)};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {0, 0};
}

int MarkdownView::heightForWidth(int width) const
{
    if (width == m_stackWidth &&
        std::find(m_heights.begin(), m_heights.end(), -1) == m_heights.end())
        return m_stackHeight;
    std::vector<int> *known = width == m_stackWidth ? nullptr : &heightsAt(width);
    int height = 0;
    for (std::size_t index = 0; index < m_widgets.size(); ++index) {
        if (index > 0)
            height += kBlockSpacing;
        if (!known) {
            height += m_heights[index] >= 0 ? m_heights[index] : measure(m_widgets[index], width);
            continue;
        }
        int &blockHeight = (*known)[index];
        if (blockHeight < 0)
            blockHeight = measure(m_widgets[index], width);
        height += blockHeight;
    }
    return height;
}

std::vector<int> &MarkdownView::heightsAt(int width) const
{
    constexpr std::size_t kWidthsKept = 3;
    auto found = std::find_if(m_heightsElsewhere.begin(), m_heightsElsewhere.end(),
                              [width](const HeightsAt &at) { return at.width == width; });
    if (found == m_heightsElsewhere.end()) {
        if (m_heightsElsewhere.size() == kWidthsKept)
            m_heightsElsewhere.pop_back();
        m_heightsElsewhere.insert(m_heightsElsewhere.begin(), HeightsAt{width, {}});
    } else {
        std::rotate(m_heightsElsewhere.begin(), found, found + 1);
    }
    std::vector<int> &heights = m_heightsElsewhere.front().heights;
    heights.resize(m_widgets.size(), -1);
    return heights;
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_stackWidth) {
        m_stackWidth = width();
        std::fill(m_heights.begin(), m_heights.end(), -1);
        stack(0);
    }
}

void MarkdownView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange)
        rebuild(true);
}

void MarkdownView::stack(std::size_t from)
{
    const int width = m_stackWidth > 0 ? m_stackWidth : std::max(m_hintWidth, 1);
    int y = 0;
    for (std::size_t page = 0; page * kPageBlocks < m_widgets.size(); ++page) {
        const std::size_t first = page * kPageBlocks;
        const std::size_t end = std::min(m_widgets.size(), first + kPageBlocks);
        if (first > 0)
            y += kBlockSpacing;
        const int top = y;
        for (std::size_t index = first; index < end; ++index) {
            QWidget *block = m_widgets[index];
            if (index > first)
                y += kBlockSpacing;
            if (index >= from) {
                if (m_heights[index] < 0)
                    m_heights[index] = measure(block, width);
                const QRect place(0, y - top, width, m_heights[index]);
                if (block->geometry() != place)
                    block->setGeometry(place);
            }
            y += m_heights[index];
        }
        if (end > from) {
            const QRect place(0, top, width, y - top);
            if (m_pages[page]->geometry() != place)
                m_pages[page]->setGeometry(place);
        }
    }
    // Pages past the last block are empty.
    for (std::size_t page = (m_widgets.size() + kPageBlocks - 1) / kPageBlocks;
         page < m_pages.size(); ++page) {
        if (m_pages[page]->height() != 0)
            m_pages[page]->resize(width, 0);
    }
    if (y != m_stackHeight) {
        m_stackHeight = y;
        updateGeometry();
    }
}

void MarkdownView::rebuild(bool restyle)
{
    Style style;
    style.fontSize = m_fontSize;
    style.palette = palette();
    style.openLink = [self = QPointer<MarkdownView>(this)](const QString &href) {
        if (self)
            self->openLink(href);
    };
    // Parsed again from the settled beginning on (all of it to restyle): the blocks before it
    // are those on show.
    const Settled resume = restyle || m_settled.blocks > m_blocks.size() ? Settled{} : m_settled;
    Settled tail;
    std::vector<Block> blocks = parse(std::string_view(m_text).substr(resume.length), tail);
    m_settled = {resume.length + tail.length, resume.blocks + tail.blocks};
    const std::size_t count = resume.blocks + blocks.size();
    std::size_t firstChange = count;
    const auto changed = [&](std::size_t index) {
        firstChange = std::min(firstChange, index);
        m_heights[index] = -1;
        for (HeightsAt &at : m_heightsElsewhere) {
            if (index < at.heights.size())
                at.heights[index] = -1;
        }
        m_hintWidth = std::max(m_hintWidth, m_widgets[index]->sizeHint().width());
    };
    for (std::size_t index = resume.blocks; index < count; ++index) {
        const Block &block = blocks[index - resume.blocks];
        if (index < m_widgets.size()) {
            if (!restyle && block == m_blocks[index])
                continue;
            auto *view = static_cast<BlockView *>(m_widgets[index]);
            if (!view->present(block, style)) {
                QWidget *replacement = viewFor(m_spares, block, style, pageFor(index));
                setAside(m_spares, view);
                m_widgets[index] = replacement;
            }
        } else {
            m_widgets.push_back(viewFor(m_spares, block, style, pageFor(index)));
            m_heights.push_back(-1);
        }
        changed(index);
    }
    if (m_widgets.size() > count) {
        for (std::size_t index = count; index < m_widgets.size(); ++index)
            setAside(m_spares, m_widgets[index]);
        m_widgets.resize(count);
        m_heights.resize(count);
        for (HeightsAt &at : m_heightsElsewhere)
            at.heights.resize(std::min(at.heights.size(), count));
        firstChange = std::min(firstChange, count);
    }
    m_blocks.resize(resume.blocks);
    std::move(blocks.begin(), blocks.end(), std::back_inserter(m_blocks));
    if (restyle) {
        // Set-aside views keep the old look: new ones take the new.
        for (QWidget *spare : std::exchange(m_spares, {}))
            spare->deleteLater();
        m_hintWidth = 0;
        for (QWidget *block : m_widgets)
            m_hintWidth = std::max(m_hintWidth, block->sizeHint().width());
    }
    stack(firstChange);
}

} // namespace ondrix
