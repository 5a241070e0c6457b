#include "OndrixApp/Views/Chat/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ondrix {

RichTextLabel::RichTextLabel(QWidget *parent) : QWidget(parent), m_document(new QTextDocument(this))
{
    m_document->setDocumentMargin(0);
    m_document->setUndoRedoEnabled(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

RichTextLabel::~RichTextLabel() = default;

void RichTextLabel::contentChanged()
{
    dropMeasures();
    update();
}

int RichTextLabel::keptAboveAppending() const
{
    // A selection is dropped with the change, and is drawn over every line it covers.
    if (m_naturalWidth < 0 || (!m_selection.isNull() && m_selection.hasSelection()))
        return 0;
    const int textWidth = m_wrapping ? textWidthFor(width()) : -1;
    if ((textWidth >= m_naturalWidth ? -1 : textWidth) != m_laidOutWidth)
        return 0;
    // Lines break from the start of their paragraph on: text added at the end changes the last
    // line and what follows it, never a line above.
    const QTextLayout *layout = m_document->lastBlock().layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return std::max(0, contentsRect().top() +
                           static_cast<int>(std::floor(layout->position().y() + last.y())));
}

void RichTextLabel::contentAppended(int keptAbove)
{
    dropMeasures();
    if (keptAbove <= 0)
        update();
    else
        update(0, keptAbove, width(), std::max(0, height() - keptAbove));
}

void RichTextLabel::dropMeasures()
{
    m_selection = QTextCursor();
    m_selecting = false;
    m_pressedAnchor.clear();
    m_naturalWidth = -1;
    // The document laid the new content out at its own text width as it was filled: measuring
    // at that width again needs no new layout.
    const qreal documentWidth = m_document->textWidth();
    m_laidOutWidth = documentWidth < 0 ? -1 : int(documentWidth);
    m_measuredWidth = -1;
    // Each paragraph keeps the glyphs its layout shaped: a repaint then draws them rather than
    // shaping its text again (Qt drops them after each layout unless told).
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (QTextLayout *layout = block.layout())
            layout->setCacheEnabled(true);
    }
    updateGeometry();
}

void RichTextLabel::setWrapping(bool wrapping)
{
    if (wrapping == m_wrapping)
        return;
    m_wrapping = wrapping;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrapping);
    setSizePolicy(policy);
    contentChanged();
}

void RichTextLabel::setMaximumTextWidth(int width)
{
    if (width == m_maximumTextWidth)
        return;
    m_maximumTextWidth = width;
    contentChanged();
}

void RichTextLabel::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

QString RichTextLabel::selectedText() const
{
    if (m_selection.isNull() || !m_selection.hasSelection())
        return {};
    // The document separates its paragraphs with U+2029; a copy should have line feeds.
    return m_selection.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

int RichTextLabel::textWidthFor(int width) const
{
    const QMargins margins = contentsMargins();
    int textWidth = std::max(0, width - margins.left() - margins.right());
    if (m_maximumTextWidth > 0)
        textWidth = std::min(textWidth, m_maximumTextWidth);
    return textWidth;
}

void RichTextLabel::layOutAt(int textWidth) const
{
    if (textWidth == m_laidOutWidth)
        return;
    m_document->setTextWidth(textWidth);
    m_laidOutWidth = textWidth;
}

int RichTextLabel::naturalWidth() const
{
    if (m_naturalWidth < 0) {
        layOutAt(-1);
        const QSizeF size = m_document->size();
        m_naturalWidth = static_cast<int>(std::ceil(size.width()));
        m_naturalHeight = static_cast<int>(std::ceil(size.height()));
    }
    return m_naturalWidth;
}

QSize RichTextLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int natural = naturalWidth();
    const int horizontal = margins.left() + margins.right();
    // Unwrapped, the text is exactly as high as it is at its natural width.
    if (!m_wrapping || m_maximumTextWidth <= 0 || natural <= m_maximumTextWidth)
        return {natural + horizontal, m_naturalHeight + margins.top() + margins.bottom()};
    const int width = m_maximumTextWidth + horizontal;
    return {width, heightForWidth(width)};
}

QSize RichTextLabel::minimumSizeHint() const
{
    if (!m_wrapping)
        return sizeHint();
    // A wrapping text can get as narrow as a few characters; how high it then gets is for
    // heightForWidth() to say, so the minimum height is that of the text unwrapped.
    const QMargins margins = contentsMargins();
    const int width = std::min(naturalWidth(), fontMetrics().averageCharWidth() * 4) +
                      margins.left() + margins.right();
    return {width, m_naturalHeight + margins.top() + margins.bottom()};
}

int RichTextLabel::heightForWidth(int width) const
{
    if (!m_wrapping)
        return sizeHint().height();
    if (width != m_measuredWidth) {
        if (textWidthFor(width) >= naturalWidth()) {
            m_measuredWidth = width;
            m_measuredHeight = sizeHint().height();
            return m_measuredHeight;
        }
        layOutAt(textWidthFor(width));
        const QMargins margins = contentsMargins();
        m_measuredHeight = static_cast<int>(std::ceil(m_document->size().height())) +
                           margins.top() + margins.bottom();
        m_measuredWidth = width;
    }
    return m_measuredHeight;
}

void RichTextLabel::layOutForPainting() const
{
    // Text that fits keeps the layout made to measure it; only text that wraps is laid out anew.
    const int textWidth = m_wrapping ? textWidthFor(width()) : -1;
    layOutAt(textWidth >= naturalWidth() ? -1 : textWidth);
}

QPointF RichTextLabel::documentPoint(const QPoint &widgetPoint) const
{
    const QRect area = contentsRect();
    return QPointF(widgetPoint - area.topLeft());
}

QString RichTextLabel::anchorAt(const QPoint &widgetPoint) const
{
    layOutForPainting();
    return m_document->documentLayout()->anchorAt(documentPoint(widgetPoint));
}

int RichTextLabel::positionAt(const QPoint &widgetPoint) const
{
    layOutForPainting();
    return m_document->documentLayout()->hitTest(documentPoint(widgetPoint), Qt::FuzzyHit);
}

void RichTextLabel::paintEvent(QPaintEvent *event)
{
    layOutForPainting();
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.translate(area.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // Only the lines the repaint reaches are drawn: a streamed paragraph repaints its last line,
    // a scroll the strip it uncovers.
    context.clip = QRectF(event->rect().translated(-area.topLeft()));
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_textColor.isValid()
                                                 ? m_textColor
                                                 : palette().color(QPalette::WindowText));
    if (!m_selection.isNull() && m_selection.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_selection;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&painter, context);
}

void RichTextLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAnchor = anchorAt(event->pos());
    if (!m_pressedAnchor.isEmpty())
        return;
    const int position = positionAt(event->pos());
    if (position < 0)
        return;
    m_selection = QTextCursor(m_document);
    m_selection.setPosition(position);
    m_selecting = true;
    update();
}

void RichTextLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        const int position = positionAt(event->pos());
        if (position >= 0) {
            m_selection.setPosition(position, QTextCursor::KeepAnchor);
            update();
        }
        return;
    }
    setCursor(anchorAt(event->pos()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    const QString pressed = std::exchange(m_pressedAnchor, QString());
    if (!pressed.isEmpty() && anchorAt(event->pos()) == pressed)
        emit linkActivated(pressed);
}

void RichTextLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int position = positionAt(event->pos());
    if (event->button() != Qt::LeftButton || position < 0)
        return;
    m_selection = QTextCursor(m_document);
    m_selection.setPosition(position);
    m_selection.select(QTextCursor::WordUnderCursor);
    update();
}

void RichTextLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_selection = QTextCursor(m_document);
        m_selection.select(QTextCursor::Document);
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RichTextLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"), this, &RichTextLabel::copySelection);
    copy->setEnabled(!selectedText().isEmpty());
    menu.addAction(tr("Select All"), this, [this] {
        m_selection = QTextCursor(m_document);
        m_selection.select(QTextCursor::Document);
        update();
    });
    menu.exec(event->globalPos());
}

void RichTextLabel::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace ondrix
