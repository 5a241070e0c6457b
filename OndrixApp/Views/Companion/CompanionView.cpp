/*
 * Lays out and paints the companion's content: an orb in one corner and, beside it, a speech
 * bubble. Changes of the shared state arrive as signals that all lead to one relayout, which
 * places the orb, has the bubble lay out its text and report its body size, and then places the
 * bubble by that size. The same pass collects the region that is painted and announces it when it
 * differs, so that the window can be cut to it.
 */
#include "OndrixApp/Views/Companion/CompanionView.h"

#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Views/Companion/OrbView.h"
#include "OndrixApp/Views/FontSize.h"
#include "OndrixApp/Views/Symbol.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ondrix {

namespace {

constexpr int kSpacing = 4;    // between orb and bubble
constexpr int kBubbleTop = 14; // the bubble starts this far below the orb cell's top
// Includes the padding on both sides, so text wraps at 300 - 2 * 10 = 280.
constexpr int kBubbleMaxWidth = 300;
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 6;
constexpr int kButtonGap = 8;
constexpr int kMaxLines = 5;
constexpr qreal kCornerRadius = 10;
// Three blurs of radius 2 spread the shadow 6 pixels outwards and the offset lowers it by 2 more,
// so it reaches 8 pixels at most and is not cut off at the widget's edge.
constexpr int kShadowMargin = 10; // room around the body for its shadow
constexpr int kShadowOffset = 2;
constexpr qreal kShadowOpacity = 0.15;

// A soft shadow of a rounded rectangle of `body` size, as black with varying alpha, in an image
// `kShadowMargin` larger on every side. Three box blurs come close to a Gaussian of radius 6.
QImage roundedShadow(QSize body)
{
    const QSize size = body + QSize(2 * kShadowMargin, 2 * kShadowMargin);
    QImage alpha(size, QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, and the blur reads the margin too.
    alpha.fill(0);
    {
        // The inner scope ends the painter before the blur writes to the image's memory directly.
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(kShadowMargin, kShadowMargin), QSizeF(body)),
                            kCornerRadius, kCornerRadius);
        painter.fillPath(path, Qt::black);
    }
    const int width = size.width();
    const int height = size.height();
    // Holds a copy of the row or column being blurred, since the result overwrites the pixels that
    // the next sums still need. It is as long as the longer side because both directions share it.
    std::vector<int> line(size_t(std::max(width, height)));
    // `pixel(i, j)` gives the address of the j-th pixel along line i, so one routine serves rows
    // and columns.
    auto blur = [&](auto pixel, int length, int count) {
        constexpr int kRadius = 2;
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = *pixel(i, j);
            for (int j = 0; j < length; ++j) {
                int sum = 0;
                // Pixels beyond the image count as 0 while the divisor stays 5. At a straight edge
                // of the body, the last pixel inside averages three of 255 and two of 0, which is
                // 765 / 5 = 153; the first one outside gets 510 / 5 = 102.
                for (int k = j - kRadius; k <= j + kRadius; ++k)
                    sum += (k >= 0 && k < length) ? line[size_t(k)] : 0;
                *pixel(i, j) = uchar(sum / (2 * kRadius + 1));
            }
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        // Rows first, then columns: a square box blur split into two passes costs far fewer
        // additions per pixel.
        blur([&](int y, int x) { return alpha.scanLine(y) + x; }, width, height);
        blur([&](int x, int y) { return alpha.scanLine(y) + x; }, height, width);
    }
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const uchar *from = alpha.constScanLine(y);
        auto *to = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = qRgba(0, 0, 0, from[x]);
    }
    return shadow;
}

QRegion roundedRegion(const QRect &rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
    // The outline is flattened to whole-pixel points, so the region has hard edges where the
    // painted body has antialiased ones.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

// The speech bubble: up to five lines of plain text on a translucent rounded body with a soft
// shadow, and the Cancel button below the text while a dictation can be discarded. Its widget
// reaches `kShadowMargin` beyond the body on every side for the shadow.
class CompanionView::Bubble final : public QWidget
{
public:
    Bubble(CompanionState &state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        m_font = sizedFont(font(), 12, QFont::Medium);

        m_cancel = new QPushButton(Symbol::icon(QStringLiteral("xmark.circle.fill")),
                                   QString::fromUtf8("Cancel · Esc"), this);
        m_cancel->setToolTip(
            QStringLiteral("Stop the microphone and discard this dictation without pasting"));
        m_cancel->setAccessibleName(QStringLiteral("Cancel dictation without pasting"));
        m_cancel->setFocusPolicy(Qt::NoFocus);
        m_cancel->hide();
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            // A copy: the action may replace itself while it runs.
            if (const std::function<void()> cancel = m_state.cancelDictation())
                cancel();
        });
    }

    // Lays out `text` (and the button when `withCancel`) and returns the body's size.
    QSize setContent(const QString &text, bool withCancel)
    {
        // Must come first: the sizes below use the lines, text width and line spacing it sets.
        layOutText(text);
        const QSize button = m_cancel->sizeHint();
        int contentWidth = m_textWidth;
        int contentHeight = int(m_lines.size()) * m_lineSpacing;
        if (withCancel) {
            contentWidth = std::max(contentWidth, button.width());
            contentHeight += kButtonGap + button.height();
        }
        // Text alone never exceeds the limit, as its width is capped at 280; the minimum matters
        // only for a button wider than that.
        const QSize body(std::min(kBubbleMaxWidth, contentWidth + 2 * kPaddingX),
                         contentHeight + 2 * kPaddingY);
        // The shadow depends on the size alone, so new text that gives the same body reuses it
        // instead of blurring again.
        if (body != m_body) {
            m_body = body;
            m_shadow = roundedShadow(body);
        }
        m_cancel->setVisible(withCancel);
        if (withCancel) {
            m_cancel->setGeometry(kShadowMargin + kPaddingX,
                                  kShadowMargin + kPaddingY + int(m_lines.size()) * m_lineSpacing +
                                      kButtonGap,
                                  button.width(), button.height());
        }
        // Needed even when the size is unchanged, because the lines may differ.
        QWidget::update();
        return m_body;
    }

    QRect bodyRect() const { return QRect(QPoint(kShadowMargin, kShadowMargin), m_body); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(kShadowOpacity);
        // The image carries its own margin, so it starts at the widget's left edge and only moves
        // down by the offset.
        painter.drawImage(QPoint(0, kShadowOffset), m_shadow);
        painter.setOpacity(1);

        // The material behind the text: a translucent fill of the window colour.
        QPainterPath body;
        body.addRoundedRect(QRectF(bodyRect()), kCornerRadius, kCornerRadius);
        QColor material = palette().color(QPalette::Base);
        material.setAlphaF(0.9f);
        painter.fillPath(body, material);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.08f);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(body);

        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(m_font);
        // drawText places the baseline, so the first line lies one ascent below the padding.
        const QPointF origin(kShadowMargin + kPaddingX, kShadowMargin + kPaddingY + m_ascent);
        for (size_t i = 0; i < m_lines.size(); ++i)
            painter.drawText(origin + QPointF(0, double(i) * m_lineSpacing), m_lines[i]);
    }

private:
    // Breaks `text` into lines no wider than the body allows, keeps the first five, and ends the
    // fifth with an ellipsis when more follows.
    void layOutText(const QString &text)
    {
        const QFontMetricsF metrics(m_font);
        m_lineSpacing = int(std::ceil(metrics.lineSpacing()));
        m_ascent = metrics.ascent();
        const qreal wrapWidth = kBubbleMaxWidth - 2 * kPaddingX;

        QString prepared = text;
        // QTextLayout breaks at line separators, not at newlines. Windows line ends are folded
        // first so that no carriage return stays in the text.
        prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(prepared, m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<std::pair<int, int>> ranges;
        // Lays out the whole text, not just five lines, since the count of ranges tells later
        // whether something was left out. A line has its final length only after its width is set.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            ranges.emplace_back(line.textStart(), line.textLength());
        }
        layout.endLayout();

        m_lines.clear();
        qreal widest = 0;
        for (size_t i = 0; i < ranges.size() && i < size_t(kMaxLines); ++i) {
            QString line = prepared.mid(ranges[i].first, ranges[i].second);
            // Trailing blanks and separators belong to the line's range but would widen the bubble
            // for nothing visible.
            while (!line.isEmpty() &&
                   (line.back() == QChar::LineSeparator || line.back().isSpace()))
                line.chop(1);
            // With seven ranges, the line at i = 4 gets the ellipsis (5 == 5 and 7 > 5); with
            // exactly five it stays whole.
            if (i + 1 == size_t(kMaxLines) && ranges.size() > size_t(kMaxLines)) {
                // More follows: the last line shown ends in an ellipsis.
                const QString ellipsis(QChar(0x2026));
                // Drops one character at a time until the text and the ellipsis fit together; a
                // line with nothing left shows the ellipsis alone.
                while (!line.isEmpty() && metrics.horizontalAdvance(line + ellipsis) > wrapWidth)
                    line.chop(1);
                line += ellipsis;
            }
            widest = std::max(widest, metrics.horizontalAdvance(line));
            m_lines.push_back(line);
        }
        // Rounded up so that the body is not a fraction of a pixel too narrow for its widest line.
        m_textWidth = int(std::ceil(std::min(widest, wrapWidth)));
    }

    CompanionState &m_state;
    QPushButton *m_cancel; // child
    QFont m_font;
    std::vector<QString> m_lines;
    int m_textWidth = 0;
    int m_lineSpacing = 0;
    qreal m_ascent = 0;
    // Empty until the first setContent; the padding makes any real body larger, so the first
    // content builds the shadow.
    QSize m_body;
    QImage m_shadow;
};

CompanionView::CompanionView(CompanionState &state, GuiTime &time, QWidget *parent)
    : QWidget(parent), m_state(state), m_orb(new OrbView(state, time, this)),
      m_bubble(new Bubble(state, this))
{
    setFixedSize(kWidth, kHeight);
    connect(&state, &CompanionState::bubbleChanged, this, &CompanionView::relayout);
    connect(&state, &CompanionState::bubbleOnLeftChanged, this, &CompanionView::relayout);
    connect(&state, &CompanionState::visibleChanged, this, &CompanionView::relayout);
    connect(&state, &CompanionState::canCancelDictationChanged, this, &CompanionView::relayout);
    // The signals report later changes only; what the state already holds is applied here.
    relayout();
}

CompanionView::~CompanionView() = default;

QRegion CompanionView::paintedRegion() const
{
    return m_painted;
}

void CompanionView::setServerPictures(ServerPictures *pictures)
{
    m_orb->setServerPictures(pictures);
}

void CompanionView::relayout()
{
    // A dictation that can be cancelled keeps the companion shown even when the state says it is
    // not visible, so the Cancel button stays within reach.
    const bool opaque = m_state.visible() || m_state.canCancelDictation();
    const bool onLeft = m_state.bubbleOnLeft();
    const QRect orbCell(onLeft ? kWidth - OrbView::kSize : 0, 0, OrbView::kSize, OrbView::kSize);
    m_orb->setGeometry(orbCell);
    m_orb->setVisible(opaque);

    QRegion painted;
    if (opaque)
        painted = QRegion(orbCell, QRegion::Ellipse);
    if (opaque && !m_state.bubble().isEmpty()) {
        const QSize body = m_bubble->setContent(m_state.bubble(), m_state.canCancelDictation());
        // QRect::right() is the last column inside the cell, hence the + 1 on that side; on the
        // other side left() already is the first column inside.
        const int left =
            onLeft ? orbCell.left() - kSpacing - body.width() : orbCell.right() + 1 + kSpacing;
        // Shifted out by the shadow's margin so that the body itself lands at `left` and
        // kBubbleTop: the widget's top is 14 - 10 = 4.
        m_bubble->setGeometry(left - kShadowMargin, kBubbleTop - kShadowMargin,
                              body.width() + 2 * kShadowMargin, body.height() + 2 * kShadowMargin);
        m_bubble->setVisible(true);
        // Only the body counts as painted; its shadow lies outside the region, so a window cut to
        // it does not show the shadow.
        painted += roundedRegion(QRect(QPoint(left, kBubbleTop), body));
    } else {
        m_bubble->setVisible(false);
    }
    if (painted != m_painted) {
        // Stored before the signal goes out, because the panel's handler reads the region back
        // through paintedRegion().
        m_painted = painted;
        emit paintedRegionChanged();
    }
}

} // namespace ondrix
